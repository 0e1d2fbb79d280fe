/*
 * Prepares a saved song's tags in two ways. RenderMp3Tags only builds bytes for the caller to
 * write around the audio; WriteXiphTags opens the finished file and edits it in place through
 * WriteTags. In both, the copied tags go in first and the note is added after them, so the note
 * survives the copying.
 */
#include "engine/SongTags.h"

#include <QFile>
#include <memory>
#include <taglib/commentsframe.h>
#include <taglib/fileref.h>
#include <taglib/flacfile.h>
#include <taglib/id3v1tag.h>
#include <taglib/id3v2framefactory.h>
#include <taglib/id3v2tag.h>
#include <taglib/mpegfile.h>
#include <taglib/opusfile.h>
#include <taglib/tpropertymap.h>
#include <taglib/vorbisfile.h>
#include <taglib/xiphcomment.h>

const char* const kSaveNoteDescription = "Tonalift";

namespace {

TagLib::String ToTag(const QString& text) { return TagLib::String(text.toUtf8().constData(), TagLib::String::UTF8); }

// Every frame of `from`, parsed again from its own bytes so that `to` owns its copies.
void CopyFrames(const TagLib::ID3v2::Tag& from, TagLib::ID3v2::Tag& to) {
  const TagLib::ID3v2::FrameFactory* factory = TagLib::ID3v2::FrameFactory::instance();
  for (const TagLib::ID3v2::Frame* frame : from.frameList()) {
    TagLib::ID3v2::Frame* copy = factory->createFrame(frame->render(), from.header());
    // The factory can return null for a frame it cannot build, and that frame is left out.
    // addFrame hands ownership to `to`.
    if (copy) to.addFrame(copy);
  }
}

// Sets the reason and returns false, so a caller can fail in one return statement.
bool Failed(QString& error, const QString& why) {
  error = why;
  return false;
}

// Copies the data, so the result outlives TagLib's vector.
QByteArray Bytes(const TagLib::ByteVector& data) { return QByteArray(data.data(), qsizetype(data.size())); }

// FLAC, Ogg Vorbis and Opus: the song's fields and the note as one more COMMENT.
template <typename File>
bool WriteTags(const TagLib::FileRef& source, const QByteArray& target, const TTagChoice& choice,
               TagLib::Ogg::XiphComment* (*comment)(File&), QString& error) {
  File to(target.constData(), false);
  if (!to.isValid()) return Failed(error, QStringLiteral("The saved file could not be opened for its tags."));
  // The accessor differs by format: the FLAC one passed by WriteXiphTags creates the comment block
  // when there is none.
  TagLib::Ogg::XiphComment* tag = comment(to);
  if (!tag) return Failed(error, QStringLiteral("The saved file has no room for tags."));
  // setProperties replaces the fields already there, so it must run before the note is added.
  if (choice.CopyId3v2 && !source.isNull()) tag->setProperties(source.file()->properties());
  // With false the field is added beside existing ones: a song with its own COMMENT ends up with
  // two.
  if (!choice.Note.isEmpty()) tag->addField("COMMENT", ToTag(choice.Note), false);
  if (!to.save()) return Failed(error, QStringLiteral("The tags could not be written."));
  return true;
}

}  // namespace

TSongTagBytes RenderMp3Tags(const QString& source, const TTagChoice& choice) {
  TagLib::FileRef song;
  if (choice.CopyId3v1 || choice.CopyId3v2) song = TagLib::FileRef(QFile::encodeName(source).constData(), false);
  // Null both when no song was opened and when it is not an MPEG file. An MP3 is copied frame by
  // frame; other songs go through their common properties.
  auto* from = dynamic_cast<TagLib::MPEG::File*>(song.file());
  TSongTagBytes tags;
  TagLib::ID3v2::Tag v2;
  // An MP3 holding only an ID3v1 tag adds no ID3v2 frames here, and the next branch does not apply
  // to it.
  if (from && choice.CopyId3v2 && from->hasID3v2Tag()) CopyFrames(*from->ID3v2Tag(), v2);
  else if (!from && choice.CopyId3v2 && !song.isNull()) v2.setProperties(song.file()->properties());
  if (!choice.Note.isEmpty()) {
    auto* note = new TagLib::ID3v2::CommentsFrame(TagLib::String::UTF8);
    note->setDescription(kSaveNoteDescription);
    note->setText(ToTag(choice.Note));
    // The tag owns the note from here on and deletes it.
    v2.addFrame(note);
  }
  // Without frames nothing is rendered, so the caller gets empty bytes instead of a bare header.
  if (!v2.frameList().isEmpty()) tags.Id3v2 = Bytes(v2.render(TagLib::ID3v2::v4));
  if (from && choice.CopyId3v1 && from->hasID3v1Tag()) {
    TagLib::ID3v1::Tag v1;
    TagLib::Tag::duplicate(from->ID3v1Tag(), &v1, true);
    tags.Id3v1 = Bytes(v1.render());
  }
  return tags;
}

bool WriteXiphTags(const QString& source, const QString& target, TSaveFormat format, const TTagChoice& choice,
                   QString& error) {
  const QByteArray sourceName = QFile::encodeName(source);
  const QByteArray targetName = QFile::encodeName(target);
  TagLib::FileRef from;
  // Left null when nothing is to be copied; WriteTags then skips the copying but still adds the
  // note.
  if (choice.CopyId3v2) from = TagLib::FileRef(sourceName.constData(), false);
  switch (format) {
    case TSaveFormat::Flac:
      return WriteTags<TagLib::FLAC::File>(
          from, targetName, choice, [](TagLib::FLAC::File& f) { return f.xiphComment(true); }, error);
    case TSaveFormat::Ogg:
      return WriteTags<TagLib::Ogg::Vorbis::File>(
          from, targetName, choice, [](TagLib::Ogg::Vorbis::File& f) { return f.tag(); }, error);
    case TSaveFormat::Opus:
      return WriteTags<TagLib::Ogg::Opus::File>(
          from, targetName, choice, [](TagLib::Ogg::Opus::File& f) { return f.tag(); }, error);
    case TSaveFormat::Mp3:
    // Nothing is written for these two, and that counts as success; MP3 tags come from
    // RenderMp3Tags.
    case TSaveFormat::Wav: break;
  }
  return true;
}
