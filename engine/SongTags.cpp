#include "engine/SongTags.h"

#include <QFile>
#include <memory>
#include <taglib/commentsframe.h>
#include <taglib/id3v1tag.h>
#include <taglib/id3v2framefactory.h>
#include <taglib/id3v2tag.h>
#include <taglib/mpegfile.h>

const char* const kSaveNoteDescription = "Tonalift";

namespace {

TagLib::String ToTag(const QString& text) { return TagLib::String(text.toUtf8().constData(), TagLib::String::UTF8); }

// Every frame of `from`, parsed again from its own bytes so that `to` owns its copies.
void CopyFrames(const TagLib::ID3v2::Tag& from, TagLib::ID3v2::Tag& to) {
  const TagLib::ID3v2::FrameFactory* factory = TagLib::ID3v2::FrameFactory::instance();
  for (const TagLib::ID3v2::Frame* frame : from.frameList()) {
    TagLib::ID3v2::Frame* copy = factory->createFrame(frame->render(), from.header());
    if (copy) to.addFrame(copy);
  }
}

}  // namespace

bool WriteSongTags(const QString& source, const QString& mp3, const TTagChoice& choice, QString& error) {
  const QByteArray sourceName = QFile::encodeName(source);
  const QByteArray targetName = QFile::encodeName(mp3);
  std::unique_ptr<TagLib::MPEG::File> from;
  if ((choice.CopyId3v1 || choice.CopyId3v2) && source.endsWith(QStringLiteral(".mp3"), Qt::CaseInsensitive)) {
    from = std::make_unique<TagLib::MPEG::File>(sourceName.constData(), false);
    if (!from->isValid()) from.reset();
  }
  TagLib::MPEG::File to(targetName.constData(), false);
  if (!to.isValid()) {
    error = QStringLiteral("The saved MP3 could not be opened for its tags.");
    return false;
  }
  int tags = TagLib::MPEG::File::NoTags;
  if (from && choice.CopyId3v2 && from->hasID3v2Tag()) {
    CopyFrames(*from->ID3v2Tag(), *to.ID3v2Tag(true));
    tags |= TagLib::MPEG::File::ID3v2;
  }
  if (from && choice.CopyId3v1 && from->hasID3v1Tag()) {
    TagLib::Tag::duplicate(from->ID3v1Tag(), to.ID3v1Tag(true), true);
    tags |= TagLib::MPEG::File::ID3v1;
  }
  if (!choice.Note.isEmpty()) {
    auto* note = new TagLib::ID3v2::CommentsFrame(TagLib::String::UTF8);
    note->setDescription(kSaveNoteDescription);
    note->setText(ToTag(choice.Note));
    to.ID3v2Tag(true)->addFrame(note);
    tags |= TagLib::MPEG::File::ID3v2;
  }
  if (tags == TagLib::MPEG::File::NoTags) return true;
  if (!to.save(tags, TagLib::File::StripOthers, TagLib::ID3v2::v4, TagLib::File::DoNotDuplicate)) {
    error = QStringLiteral("The tags could not be written.");
    return false;
  }
  return true;
}
