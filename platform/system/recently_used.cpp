/*
 * Records a file in the desktop's list by loading the whole list, changing one entry in memory and
 * writing everything back. A list that exists but cannot be loaded ends the work before anything
 * is written.
 */
#include "platform/system/recently_used.h"

#include <glib.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMimeDatabase>
#include <QStandardPaths>
#include <memory>

namespace tonalift::system {
namespace {

struct BookmarkFileFree {
  void operator()(GBookmarkFile* file) const { g_bookmark_file_free(file); }
};

}  // namespace

QString recentlyUsedFile() {
  return QDir(QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation)).filePath("recently-used.xbel");
}

bool addRecentlyUsed(const QString& path, const QString& application, const QString& exec) {
  const QByteArray list = QFile::encodeName(recentlyUsedFile());
  std::unique_ptr<GBookmarkFile, BookmarkFileFree> bookmarks(g_bookmark_file_new());
  GError* error = nullptr;
  // A missing list starts empty; one that does not parse is not replaced.
  if (!g_bookmark_file_load_from_file(bookmarks.get(), list.constData(), &error)) {
    const bool missing = g_error_matches(error, G_FILE_ERROR, G_FILE_ERROR_NOENT);
    // The reason has to be tested before this call, which frees the error and resets it to null,
    // as the later write needs.
    g_clear_error(&error);
    if (!missing) return false;
  }
  // GLib takes only an absolute path here and allocates the result, hence the g_free below.
  gchar* uri = g_filename_to_uri(QFile::encodeName(QFileInfo(path).absoluteFilePath()).constData(), nullptr, nullptr);
  if (!uri) return false;
  const QByteArray mime = QMimeDatabase().mimeTypeForFile(path).name().toUtf8();
  g_bookmark_file_set_mime_type(bookmarks.get(), uri, mime.constData());
  g_bookmark_file_add_application(bookmarks.get(), uri, application.toUtf8().constData(), exec.toUtf8().constData());
  g_free(uri);
  // The data folder may not exist yet.
  QDir().mkpath(QFileInfo(recentlyUsedFile()).path());
  const bool written = g_bookmark_file_to_file(bookmarks.get(), list.constData(), &error);
  g_clear_error(&error);
  return written;
}

}  // namespace tonalift::system
