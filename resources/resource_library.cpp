// The resource library's own translation unit; the pictures themselves are compiled
// in by qt_add_resources as object files that every program linking the library gets.
namespace tonalift_resources {}
