#pragma once

// The catalogue page writer: an HTML 4.01 page (ISO 8859-1, CRLF line ends) with a table of
// pictures, each framed by a small table of four GIF strips that draw a soft drop shadow. The
// pictures and the frame strips live in a folder "web_images" beside the page.
//
// A page is written in this order: StartPage, then one WritePictureCell per picture (each
// opens a row when it is the row's first cell, and closes the row with a spacer row when it is
// the last), then FinishPage, which completes the last row with empty cells. The text is
// collected in memory and written to the page file by FinishPage.

#include <set>
#include <string>
#include <string_view>

#include "platform/file.h"
#include "util/file_io.h"

namespace vx {

enum class PageKind : int {
  kPresets = 0,     // the settings files of a folder, from their thumbnails
  kMemoryDots = 3,  // the filled memory dots, rendered afresh
};

constexpr int kPresetsColumns = 5;
constexpr int kMemoryDotsColumns = 4;
constexpr int kMaxColumns = 10;
constexpr const char* kImagesFolderName = "web_images";

struct PageWriter {
  PageKind kind = PageKind::kPresets;
  int columns = kPresetsColumns;  // pictures a row, 1..kMaxColumns
  int column = 1;                 // the next cell's column
  int row = 1;
  bool boldCaptions = false;
  os::FileReplacement file;       // the page file, open from StartPage to FinishPage
  FileHandle images = kNoFile;    // the images folder, open from StartPage to FinishPage
  std::string sourceFolder;       // named in the heading (presets page only)
  std::string text;               // the page written so far
  std::set<std::string> pictureNames;  // the pictures named so far, in lower case
};

// Every name written into the page: '"', '&', '<' and '>' become entities, codes 123..159
// become "&#NNN;", codes 160..255 their HTML 4 Latin-1 entity names; the rest stays as it is.
// The codes are the characters of a text that is valid UTF-8 (as names on this system are),
// so that the page, which is ISO 8859-1, shows them as they are (a character above 255 as
// "&#N;"); the bytes of any other text.
std::string EscapePageText(std::string_view text);
// A picture name for a "src" attribute: ASCII letters and digits stay, every other byte
// becomes "%" and two lower-case hexadecimal digits.
std::string UrlEncodeName(std::string_view text);

// The folder of a page path: everything up to and including its last separator ('/' or '\'),
// empty for a bare file name (the current folder).
std::string PageFolder(std::string_view pagePath);

// Begins the page file (written as OUTPUT is: through links, replaced whole once complete),
// makes the images folder beside the page (an existing folder is fine; one that is a link or
// cannot be had is not reported, and no pictures are written), writes the four frame images
// into it and writes the page head. `sourceFolder` is named in the heading of a presets page;
// a separator is added when it lacks one. False, with nothing written, when the page file
// cannot be written.
bool StartPage(PageWriter& page, PageKind kind, int columns, const std::string& pagePath,
               const std::string& sourceFolder);

// The picture name of `name` on this page: made a safe file name (no separators, so it always
// lands inside the images folder, and valid UTF-8), reduced to its file name part and stripped
// of its extension; when another picture of the page has that name already, in any case (as
// some file systems compare names), " 2", " 3", ... is added. The name is the page's from then
// on, so every preset gets a picture of its own.
std::string ClaimPictureName(PageWriter& page, std::string_view name);

// Begins replacing the file `name` of the images folder. A link there is replaced, never
// followed, so that nobody who may write into the folder can point the pictures elsewhere.
// False when there is no images folder or the file cannot be made.
bool BeginImageFile(const PageWriter& page, const std::string& name, os::FileReplacement* file);

// A picture cell for the picture of `name` (a file name) whose picture file is `picture`
// (ClaimPictureName) plus ".jpg", shown at width x height pixels in its frame table, captioned
// with the name's file name part without extension. Counts the cell.
void WritePictureCell(PageWriter& page, std::string_view name, std::string_view picture,
                      int width, int height);
// An empty cell, used to complete the last row. Counts the cell.
void WriteEmptyCell(PageWriter& page);

// Completes the last row with empty cells, writes the page end and puts the page in place of
// the old one. False when the page could not be written completely (the old one stays).
bool FinishPage(PageWriter& page);
// Gives the page up: the old page stays as it was.
void AbandonPage(PageWriter& page);

}  // namespace vx
