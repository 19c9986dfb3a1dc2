#include "documents/page_writer.h"

#include <cstdint>
#include <cstdio>
#include <vector>

#include "documents/frame_images.h"
#include "platform/file.h"
#include "util/path.h"
#include "util/text.h"

namespace vx {
namespace {

constexpr const char* kProduct = "Vellastrix";
constexpr const char* kCellStart = "<td align=\"center\" valign=\"top\" width=\"20%\">";
constexpr const char* kSpacerCell =
    "<td align=\"center\" valign=\"top\" width=\"20%\"><p>&nbsp;</p></td>";

// The HTML 4 entity names of the codes 160..255, in code order.
constexpr const char* kLatin1Entities[96] = {
    "nbsp",   "iexcl",  "cent",   "pound",  "curren", "yen",    "brvbar", "sect",
    "uml",    "copy",   "ordf",   "laquo",  "not",    "shy",    "reg",    "macr",
    "deg",    "plusmn", "sup2",   "sup3",   "acute",  "micro",  "para",   "middot",
    "cedil",  "sup1",   "ordm",   "raquo",  "frac14", "frac12", "frac34", "iquest",
    "Agrave", "Aacute", "Acirc",  "Atilde", "Auml",   "Aring",  "AElig",  "Ccedil",
    "Egrave", "Eacute", "Ecirc",  "Euml",   "Igrave", "Iacute", "Icirc",  "Iuml",
    "ETH",    "Ntilde", "Ograve", "Oacute", "Ocirc",  "Otilde", "Ouml",   "times",
    "Oslash", "Ugrave", "Uacute", "Ucirc",  "Uuml",   "Yacute", "THORN",  "szlig",
    "agrave", "aacute", "acirc",  "atilde", "auml",   "aring",  "aelig",  "ccedil",
    "egrave", "eacute", "ecirc",  "euml",   "igrave", "iacute", "icirc",  "iuml",
    "eth",    "ntilde", "ograve", "oacute", "ocirc",  "otilde", "ouml",   "divide",
    "oslash", "ugrave", "uacute", "ucirc",  "uuml",   "yacute", "thorn",  "yuml"};

bool IsSeparator(char c) { return os::IsPathSeparator(c); }

void Put(PageWriter& page, std::string_view piece) { page.text += piece; }

void PutNumber(PageWriter& page, int value) { page.text += std::to_string(value); }

// The name as a picture or frame file is named: made safe, reduced to its file name part and
// stripped of its extension.
std::string ReducedName(std::string_view name) {
  return StripExtension(FileNamePart(SafeFileName(name)));
}

// <img src="web_images/NAME.EXT" [alt="NAME.EXT"] width="W" height="H" border="0">, NAME a
// reduced name.
void PutImageElement(PageWriter& page, std::string_view reduced, int width, int height,
                     std::string_view extension, bool withAlt) {
  Put(page, "<img src=\"");
  Put(page, kImagesFolderName);
  Put(page, "/");
  Put(page, UrlEncodeName(reduced));
  Put(page, extension);
  Put(page, "\"");
  if (withAlt) {
    Put(page, " alt=\"");
    Put(page, EscapePageText(reduced));
    Put(page, extension);
    Put(page, "\"");
  }
  Put(page, " width=\"");
  PutNumber(page, width);
  Put(page, "\" height=\"");
  PutNumber(page, height);
  Put(page, "\" border=\"0\">");
}

void PutFrameImage(PageWriter& page, const char* name, int width, int height) {
  PutImageElement(page, ReducedName(name), width, height, ".gif", false);
}

// After each cell: the row ends with a spacer row when its last column is filled.
void CountCell(PageWriter& page) {
  page.column += 1;
  if (page.column <= page.columns) return;
  Put(page, "</tr>");
  Put(page, "\r\n");
  Put(page, "<tr>");
  for (int i = 0; i < page.columns; ++i) Put(page, kSpacerCell);
  Put(page, "</tr>");
  page.row += 1;
  page.column = 1;
}

void OpenRowIfFirst(PageWriter& page) {
  if (page.column == 1) Put(page, "<tr>");
}

void WriteFrameImages(const PageWriter& page) {
  for (const FrameImage& image : FrameImages()) {
    os::FileReplacement file;
    if (!BeginImageFile(page, image.fileName, &file)) continue;
    file.failed = WriteBytes(file.file, image.data, image.size) != kFileOk;
    os::CommitReplace(&file);
  }
}

void PutHead(PageWriter& page) {
  const bool presets = page.kind == PageKind::kPresets;
  Put(page, "<!DOCTYPE html PUBLIC \"-//W3C//DTD HTML 4.01 Transitional//EN\">");
  Put(page, "\r\n");
  Put(page, "\r\n");
  Put(page, "<html>");
  Put(page, "\r\n");
  Put(page, "<head>");
  Put(page, "\r\n");
  Put(page, "<meta http-equiv=\"content-type\" content=\"text/html;charset=ISO-8859-1\">");
  Put(page, "\r\n");
  Put(page, "<meta name=\"generator\" content=\"Orrelwick ");
  Put(page, kProduct);
  Put(page, "\">");
  Put(page, "<title>");
  Put(page, kProduct);
  Put(page, presets ? " presets" : " memory dots");
  Put(page, "</title>");
  Put(page, "\r\n");
  Put(page, "</head>");
  Put(page, "\r\n");
  Put(page, "\r\n");
  Put(page, "<body bgcolor=\"#ffffff\">");
  Put(page, "\r\n");
  Put(page, "<p>");
  Put(page, "<br>");
  Put(page, "\r\n");
  Put(page, "\r\n");
  Put(page, "<font size=\"4\" face=\"Gill Sans,Verdana,Helvetica,Arial,Geneva\">");
  Put(page, "<b>");
  Put(page, kProduct);
  Put(page, presets ? " presets from " : " images from ");
  Put(page, EscapePageText(page.sourceFolder));
  if (!presets) Put(page, " memory dots ");
  Put(page, "<br>");
  Put(page, "\r\n");
  Put(page, "</b>");
  Put(page, "</font>");
  Put(page, "</p>");
  Put(page,
      "<table width=\"100%\" border=\"0\" cellspacing=\"12\" cellpadding=\"0\" "
      "align=\"center\">");
}

}  // namespace

std::string EscapePageText(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (const uint32_t code : CharacterCodes(text)) {
    switch (code) {
      case '"': out += "&quot;"; continue;
      case '&': out += "&amp;"; continue;
      case '<': out += "&lt;"; continue;
      case '>': out += "&gt;"; continue;
      default: break;
    }
    if (code >= 123 && code <= 159) {
      char number[8];
      std::snprintf(number, sizeof number, "&#%03u;", code);
      out += number;
    } else if (code >= 160 && code <= 255) {
      out += '&';
      out += kLatin1Entities[code - 160];
      out += ';';
    } else if (code > 255) {
      out += "&#" + std::to_string(code) + ";";
    } else {
      out += static_cast<char>(code);
    }
  }
  return out;
}

std::string UrlEncodeName(std::string_view text) {
  std::string out;
  out.reserve(text.size() * 3);
  for (const char c : text) {
    const unsigned code = static_cast<unsigned char>(c);
    const bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
    if (plain) {
      out += c;
    } else {
      char hex[4];
      std::snprintf(hex, sizeof hex, "%%%02x", code);
      out += hex;
    }
  }
  return out;
}

std::string PageFolder(std::string_view pagePath) {
  size_t end = pagePath.size();
  while (end > 0 && !IsSeparator(pagePath[end - 1])) --end;
  return std::string(pagePath.substr(0, end));
}

bool StartPage(PageWriter& page, PageKind kind, int columns, const std::string& pagePath,
               const std::string& sourceFolder) {
  page = PageWriter{};
  page.kind = kind;
  page.columns = columns < 1 ? 1 : columns > kMaxColumns ? kMaxColumns : columns;
  page.sourceFolder = sourceFolder;
  if (!page.sourceFolder.empty() && !IsSeparator(page.sourceFolder.back())) {
    page.sourceFolder += '/';
  }
  if (!os::BeginReplace(pagePath, &page.file)) return false;
  page.images = os::OpenFolderForWriting(PageFolder(pagePath) + kImagesFolderName);
  WriteFrameImages(page);
  PutHead(page);
  return true;
}

std::string ClaimPictureName(PageWriter& page, std::string_view name) {
  const std::string reduced = ReducedName(name);
  std::string picture = reduced;
  for (int n = 2; page.pictureNames.count(LowerCase(picture)) != 0; ++n) {
    picture = reduced + " " + std::to_string(n);
  }
  page.pictureNames.insert(LowerCase(picture));
  return picture;
}

bool BeginImageFile(const PageWriter& page, const std::string& name, os::FileReplacement* file) {
  if (!os::BeginReplaceIn(page.images, name, file)) return false;
  file->sync = false;  // pictures are made again with the page; the page itself is synced
  return true;
}

void WritePictureCell(PageWriter& page, std::string_view name, std::string_view picture,
                      int width, int height) {
  OpenRowIfFirst(page);
  Put(page, kCellStart);
  Put(page, "\r\n");
  // The frame table: the top strip across, the side strips beside the picture, the shadow
  // below; the strips are scaled to the picture's size.
  Put(page, "<table id=\"Table_01\" width=\"");
  PutNumber(page, width + 6);
  Put(page, "\" border=\"0\" cellspacing=\"0\" cellpadding=\"0\" height=\"");
  PutNumber(page, height + 7);
  Put(page, "\">");
  Put(page, "\r\n");
  Put(page, "<tr>");
  Put(page, "\r\n");
  Put(page, "<td colspan=\"3\">");
  PutFrameImage(page, "top.gif", width + 6, 2);
  Put(page, "</td>");
  Put(page, "\r\n");
  Put(page, "</tr>");
  Put(page, "\r\n");
  Put(page, "<tr>");
  Put(page, "\r\n");
  Put(page, "<td>");
  PutFrameImage(page, "left.gif", 3, height);
  Put(page, "</td>");
  Put(page, "\r\n");
  Put(page, "<td>");
  PutImageElement(page, picture, width, height, ".jpg", true);
  Put(page, "</td>");
  Put(page, "\r\n");
  Put(page, "<td>");
  PutFrameImage(page, "right.gif", 3, height);
  Put(page, "</td>");
  Put(page, "\r\n");
  Put(page, "</tr>");
  Put(page, "\r\n");
  Put(page, "<tr>");
  Put(page, "\r\n");
  Put(page, "<td colspan=\"3\">");
  PutFrameImage(page, "bottom.gif", width + 6, 5);
  Put(page, "</td>");
  Put(page, "\r\n");
  Put(page, "</tr>");
  Put(page, "\r\n");
  Put(page, "</table>");
  Put(page, "\r\n");
  // The caption: the name's file name part without its extension.
  Put(page, "<div align=\"center\">");
  Put(page, "\r\n");
  Put(page, "<br><font  size=\"3\" face=\"Gill Sans,Verdana,Helvetica,Arial\">");
  if (page.boldCaptions) Put(page, "<b>");
  Put(page, EscapePageText(StripExtension(FileNamePart(name))));
  if (page.boldCaptions) Put(page, "</b>");
  Put(page, "</font>");
  Put(page, "</div>");
  Put(page, "</td>");
  Put(page, "\r\n");
  Put(page, "\r\n");
  CountCell(page);
}

void WriteEmptyCell(PageWriter& page) {
  OpenRowIfFirst(page);
  Put(page, kCellStart);
  Put(page, "<p>");
  Put(page, "</p>");
  Put(page, "\r\n");
  Put(page, "<div align=\"center\">");
  Put(page, "\r\n");
  Put(page, "<p><font face=\"Hoefler Text,Times New Roman,Georgia,Times\"><b>");
  Put(page, "</b></font></p>");
  Put(page, "\r\n");
  Put(page, "</div>");
  Put(page, "\r\n");
  Put(page, "</td>");
  Put(page, "\r\n");
  Put(page, "\r\n");
  CountCell(page);
}

void AbandonPage(PageWriter& page) {
  os::AbandonReplace(&page.file);
  os::CloseFile(page.images);
  page.images = kNoFile;
}

bool FinishPage(PageWriter& page) {
  if (page.file.file == kNoFile) return false;
  while (page.column > 1) WriteEmptyCell(page);
  Put(page, "</table>");
  Put(page, "<br>");
  Put(page, "\r\n");
  Put(page, "</body>");
  Put(page, "</html>");
  page.file.failed = WriteBytes(page.file.file, page.text.data(), page.text.size()) != kFileOk;
  const bool written = os::CommitReplace(&page.file);
  os::CloseFile(page.images);
  page.images = kNoFile;
  return written;
}

}  // namespace vx
