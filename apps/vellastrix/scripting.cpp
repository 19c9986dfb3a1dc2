#include "scripting.h"

#include <cctype>
#include <cerrno>
#include <cstring>
#include <cstdio>
#include <new>

#if !defined(_WIN32)
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

#include <nlohmann/json.hpp>

#include "command_line.h"

#if !defined(_WIN32)
#include "image_io.h"
#endif

namespace vx::app {

namespace {

// The filter reads the glue codes "GL01" to "GL69"; a number names one of them.
constexpr int32_t kGlueCodeCount = 69;

// The order matters: ApplySetting pairs entry c with byte c of the parsed colour. The words are
// lower case because IsColourChannel compares them with normalised names.
const char* const kChannels[3] = {"red", "green", "blue"};

// Lower case, hyphens and underscores as spaces, single spaces, no spaces at either end.
std::string Normalise(const std::string& text) {
  // For example, " Color_A1--Red " becomes "color a1 red": the leading space is skipped while the
  // result is empty, the two hyphens give one space, and the last space is popped at the end.
  std::string out;
  for (char c : text) {
    // tolower is undefined for negative values, which a plain char above 0x7F may be, hence the
    // unsigned cast.
    char ch = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    if (ch == '-' || ch == '_') ch = ' ';
    if (ch == ' ' && (out.empty() || out.back() == ' ')) continue;
    out.push_back(ch);
  }
  while (!out.empty() && out.back() == ' ') out.pop_back();
  return out;
}

// The result points into the table held by the terminology, so it lives no longer than that table.
// ReadActions relies on this identity when it compares the results of two lookups.
const TerminologyParameter* FindByKey(const Terminology& terms, FourCC key) {
  for (int32_t i = 0; i < terms.parameterCount; ++i) {
    if (terms.parameters[i].key == key) return &terms.parameters[i];
  }
  return nullptr;
}

// Both sides are normalised, so case, hyphens and underscores make no difference; if two names
// normalise alike, the first in the table wins.
const TerminologyParameter* FindByName(const Terminology& terms, const std::string& name) {
  const std::string wanted = Normalise(name);
  for (int32_t i = 0; i < terms.parameterCount; ++i) {
    if (Normalise(terms.parameters[i].name) == wanted) return &terms.parameters[i];
  }
  return nullptr;
}

// A key given as its four characters or as its name.
const TerminologyParameter* FindParameter(const Terminology& terms, const std::string& text) {
  // Four characters are tried as a key first, with case significant, and then still as a name, so
  // a four-letter name works unless it spells a key.
  if (text.size() == 4) {
    if (const TerminologyParameter* p = FindByKey(terms, KeyCode(text))) return p;
  }
  return FindByName(terms, text);
}

const TerminologyEnumeration* EnumerationOf(const Terminology& terms, FourCC type) {
  for (int32_t i = 0; i < terms.enumerationCount; ++i) {
    if (terms.enumerations[i].type == type) return &terms.enumerations[i];
  }
  return nullptr;
}

// Any type other than typeInteger counts as enumerated, so a further plain type would have to be
// admitted here, or its values would be looked up as names and codes.
bool IsEnumerated(const TerminologyParameter& p) { return p.type != typeInteger; }

// A value of an enumeration: an entry's name, a number 1..69 or a code "GL01".."GL69" (the
// entries' two-letter prefix and two digits).
bool ParseEnumerated(const TerminologyEnumeration& e, const std::string& text, int32_t& code,
                     const TerminologyEnumeration* catalogue) {
  // The parameter's own list is searched before the catalogue, so its entry wins when both hold
  // the name. The catalogue may be null and counts only when its type is the same.
  const std::string wanted = Normalise(text);
  for (const TerminologyEnumeration* list : {&e, catalogue}) {
    if (list == nullptr || list->type != e.type) continue;
    for (int32_t i = 0; i < list->count; ++i) {
      if (Normalise(list->entries[i].name) == wanted) {
        code = static_cast<int32_t>(list->entries[i].code);
        return true;
      }
    }
  }
  if (e.count == 0) return false;
  // The prefix comes from the first entry, which is why an empty list has to be turned away
  // beforehand.
  const std::string prefix = KeyText(e.entries[0].code).substr(0, 2);
  std::string digits = text;
  // With the prefix "GL", "GL12" leaves "12", the same as a plain "12". The prefix is compared
  // with its case, so "gl12" stays whole and is not a number.
  if (text.size() == 4 && text.compare(0, 2, prefix) == 0) digits = text.substr(2);
  int32_t n = 0;
  if (!ParseInt32(digits, n) || n < 1 || n > kGlueCodeCount) return false;
  // The range check above keeps n to two digits, so prefix, digits and terminator fill the five
  // bytes exactly: 7 gives "GL07".
  char code4[5];
  std::snprintf(code4, sizeof code4, "%s%02d", prefix.c_str(), static_cast<int>(n));
  code = static_cast<int32_t>(KeyCode(code4));
  return true;
}

}  // namespace

// Colour channels ("color A1 red") travel as 0 to 255.
bool IsColourChannel(const TerminologyParameter& p) {
  // The tail includes the space before the channel word, so "color A1 red" matches but "infrared"
  // does not, nor does a parameter named just "red".
  const std::string name = Normalise(p.name);
  for (const char* channel : kChannels) {
    const std::string tail = std::string(" ") + channel;
    if (name.size() > tail.size() && name.compare(name.size() - tail.size(), tail.size(), tail) == 0) return true;
  }
  return false;
}

namespace {

std::string EnumeratedHelp() {
  return "a name from the filter's list, a number from 1 to " + std::to_string(kGlueCodeCount) +
         " or a code GL01 to GL" + std::to_string(kGlueCodeCount);
}

// Keeps one item per key: a later value replaces the earlier one in its old position, and a new
// key goes to the end.
void Put(Descriptor& into, const DescriptorItem& item) {
  for (DescriptorItem& existing : into) {
    if (existing.key == item.key) {
      existing = item;
      return;
    }
  }
  into.push_back(item);
}

// The three channel parameters of a colour named without its channel ("color A1").
bool FindColour(const Terminology& terms, const std::string& name,
                const TerminologyParameter* (&channels)[3]) {
  // On false the array may be partly filled, so it is to be used only after true. An enumerated
  // parameter in any of the three places rules the colour out.
  for (int c = 0; c < 3; ++c) {
    channels[c] = FindByName(terms, name + " " + kChannels[c]);
    if (channels[c] == nullptr || IsEnumerated(*channels[c])) return false;
  }
  return true;
}

}  // namespace

std::string KeyText(FourCC key) {
  // The first character is the highest byte: 0x474C3037 gives "GL07", with shifts of 24, 16, 8 and
  // 0.
  std::string text(4, ' ');
  for (int i = 0; i < 4; ++i) text[static_cast<size_t>(i)] = static_cast<char>((key >> (24 - 8 * i)) & 0xFF);
  return text;
}

FourCC KeyCode(const std::string& text) {
  // Zero stands for text of the wrong length. Lookups by key here test the length first, so that
  // this zero is not searched for as a key.
  if (text.size() != 4) return 0;
  return VX_FOURCC(static_cast<uint8_t>(text[0]), static_cast<uint8_t>(text[1]),
                   static_cast<uint8_t>(text[2]), static_cast<uint8_t>(text[3]));
}

std::string ApplySetting(const Terminology& terms, const std::string& setting, Descriptor& into,
                         const TerminologyEnumeration* glueCatalogue) {
  // The split is at the first '=', so a value may contain more of them. Without one, the whole
  // text is the key and the value is empty.
  const size_t eq = setting.find('=');
  const std::string key = setting.substr(0, eq);
  const std::string value = eq == std::string::npos ? std::string() : setting.substr(eq + 1);
  const std::string subject = "--set " + key;
  if (const TerminologyParameter* p = FindParameter(terms, key)) {
    if (IsEnumerated(*p)) {
      const TerminologyEnumeration* e = EnumerationOf(terms, p->type);
      int32_t code = 0;
      if (e == nullptr || !ParseEnumerated(*e, value, code, glueCatalogue)) {
        return subject + ": '" + value + "' is not " + EnumeratedHelp();
      }
      Put(into, {p->key, p->type, true, code});
      return {};
    }
    int32_t n = 0;
    if (!ParseInt32(value, n)) return subject + ": '" + value + "' is not a whole number";
    if (IsColourChannel(*p) && (n < 0 || n > 255)) return subject + ": '" + value + "' is not from 0 to 255";
    Put(into, {p->key, typeInteger, false, n});
    return {};
  }
  // No single parameter has this name, so it may be a colour standing for three: "color
  // A1=#ff8000" stores 255, 128 and 0 under the red, green and blue keys.
  const TerminologyParameter* channels[3];
  if (FindColour(terms, key, channels)) {
    uint8_t rgb[3];
    // The colour is parsed whole before anything is stored, so a bad one changes none of the three
    // channels.
    if (!ParseHexColour(value, rgb[0], rgb[1], rgb[2])) {
      return subject + ": '" + value + "' is not a colour #rrggbb";
    }
    for (int c = 0; c < 3; ++c) Put(into, {channels[c]->key, typeInteger, false, rgb[c]});
    return {};
  }
  return subject + ": unknown parameter (the keys and names are listed by vellastrix --help)";
}

namespace {

std::string ReadActions(const Terminology& terms, std::string_view text, Descriptor& into,
                        const TerminologyEnumeration* glueCatalogue) {
  const nlohmann::json root = nlohmann::json::parse(text);
  // The order of the tests matters: indexing a const JSON object by a missing key is undefined, so
  // contains comes before every such access, here and below.
  if (!root.is_object() || !root.contains("parameters") || !root["parameters"].is_array()) {
    return "not an action file: it needs an object with a \"parameters\" list";
  }
  // Items gather here first, so an error in a late parameter does not leave the earlier ones
  // applied.
  Descriptor read;
  size_t index = 0;
  for (const nlohmann::json& entry : root["parameters"]) {
    const std::string where = "parameter " + std::to_string(++index);
    if (!entry.is_object()) return where + ": not an object";
    const TerminologyParameter* p = nullptr;
    // The key decides when both are given; the name then has to lead to the same table entry,
    // which catches a file edited in one place but not the other.
    if (entry.contains("key")) {
      if (!entry["key"].is_string()) return where + ": \"key\" is not a text";
      const std::string key = entry["key"].get<std::string>();
      p = key.size() == 4 ? FindByKey(terms, KeyCode(key)) : nullptr;
      if (p == nullptr) return where + ": unknown key '" + key + "'";
      if (entry.contains("name")) {
        if (!entry["name"].is_string()) return where + ": \"name\" is not a text";
        if (FindByName(terms, entry["name"].get<std::string>()) != p) {
          return where + ": key '" + key + "' and name '" + entry["name"].get<std::string>() +
                 "' do not match";
        }
      }
    } else if (entry.contains("name")) {
      if (!entry["name"].is_string()) return where + ": \"name\" is not a text";
      p = FindByName(terms, entry["name"].get<std::string>());
      if (p == nullptr) return where + ": unknown name '" + entry["name"].get<std::string>() + "'";
    } else {
      return where + ": needs a \"key\" or a \"name\"";
    }
    const std::string subject = where + " ('" + KeyText(p->key) + "')";
    if (!entry.contains("type") || !entry["type"].is_string()) {
      return subject + ": needs a \"type\" text ('" + KeyText(p->type) + "')";
    }
    if (entry["type"].get<std::string>() != KeyText(p->type)) {
      return subject + ": type '" + entry["type"].get<std::string>() + "' should be '" +
             KeyText(p->type) + "'";
    }
    if (!entry.contains("value")) return subject + ": needs a \"value\"";
    const nlohmann::json& value = entry["value"];
    if (IsEnumerated(*p)) {
      const TerminologyEnumeration* e = EnumerationOf(terms, p->type);
      int32_t code = 0;
      // "<NO>" is taken as a code of its own without being in the list, but the parameter's
      // enumeration must still exist. The comma expression sets the code and yields true.
      const bool ok = value.is_string() && e != nullptr &&
                      (value.get<std::string>() == "<NO>"
                           ? (code = static_cast<int32_t>(KeyCode("<NO>")), true)
                           : ParseEnumerated(*e, value.get<std::string>(), code, glueCatalogue));
      if (!ok) return subject + ": \"value\" is not " + EnumeratedHelp();
      Put(read, {p->key, p->type, true, code});
    } else {
      // Unsigned numbers past the signed range would wrap when read as signed ones.
      const bool fits = value.is_number_unsigned()
                            ? value.get<uint64_t>() <= uint64_t{INT32_MAX}
                            : value.is_number_integer() && value.get<int64_t>() >= INT32_MIN &&
                                  value.get<int64_t>() <= INT32_MAX;
      // 3000000000 is refused as too large, and 2.0 because the parser holds it as a
      // floating-point number.
      if (!fits) {
        return subject + ": \"value\" is not a whole number";
      }
      if (IsColourChannel(*p) && (value.get<int64_t>() < 0 || value.get<int64_t>() > 255)) {
        return subject + ": \"value\" is not from 0 to 255";
      }
      Put(read, {p->key, typeInteger, false, static_cast<int32_t>(value.get<int64_t>())});
    }
  }
  // The whole file has passed, so its items now override those already present; keys the file does
  // not mention keep their values.
  for (const DescriptorItem& item : read) Put(into, item);
  return {};
}

}  // namespace

#if !defined(_WIN32)  // the Windows form is in small_file_win32.cpp
std::string ReadSmallFile(const std::string& path, const std::string& kind, std::string& text) {
  // Without O_NONBLOCK opening a FIFO would wait for a writer; only regular files are read.
  const int fd = open(path.c_str(), O_RDONLY | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return "cannot open: " + std::string(std::strerror(errno));
  const auto read = [&]() -> std::string {
    struct stat info {};
    if (fstat(fd, &info) != 0) return "cannot open: " + std::string(std::strerror(errno));
    if (S_ISDIR(info.st_mode)) return "cannot open: it is a folder";
    if (!S_ISREG(info.st_mode)) return "cannot open: not a regular file (" + kind + "s are read from files)";
    const std::string tooLarge = "larger than " + std::to_string(kMaxSmallFileBytes >> 20) + " MiB: not " +
                                 (kind.find_first_of("aeiou") == 0 ? "an " : "a ") + kind;
    if (static_cast<uint64_t>(info.st_size) > kMaxSmallFileBytes) return tooLarge;
    // The file may still grow while it is read: one byte past the limit shows that.
    text.resize(kMaxSmallFileBytes + 1);
    size_t got = 0;
    while (got < text.size()) {
      const ssize_t n = ::read(fd, text.data() + got, text.size() - got);
      if (n < 0 && errno == EINTR) continue;
      if (n < 0) return "cannot read: " + std::string(std::strerror(errno));
      if (n == 0) break;
      got += static_cast<size_t>(n);
    }
    if (got > kMaxSmallFileBytes) return tooLarge;
    text.resize(got);
    return {};
  };
  std::string why = read();
  close(fd);
  if (!why.empty()) text.clear();
  return why;
}
#endif

std::string ReadActionFile(const Terminology& terms, const std::string& path, Descriptor& into,
                           const TerminologyEnumeration* glueCatalogue) {
  std::string text;
  const std::string why = ReadSmallFile(path, "action file", text);
  return why.empty() ? ReadActionText(terms, text, into, glueCatalogue) : why;
}

std::string ReadActionText(const Terminology& terms, std::string_view text, Descriptor& into,
                           const TerminologyEnumeration* glueCatalogue) {
  // A number that no double holds (1e400) is an out-of-range error of the parser, not a
  // parse error; a text too large for memory is an allocation failure. All are the file's fault.
  try {
    return ReadActions(terms, text, into, glueCatalogue);
  } catch (const nlohmann::json::parse_error& e) {
    // This handler has to stand before the next one, whose type is the base class of parse_error
    // and would take these errors as well.
    return std::string("not valid JSON: ") + e.what();
  } catch (const nlohmann::json::exception& e) {
    return std::string("not a readable action file: ") + e.what();
  } catch (const std::bad_alloc&) {
    return "not enough memory to read it";
  }
}

std::string ActionFileText(const Terminology& terms, const Descriptor& descriptor) {
  nlohmann::ordered_json parameters = nlohmann::ordered_json::array();
  for (const DescriptorItem& item : descriptor) {
    nlohmann::ordered_json entry;
    entry["key"] = KeyText(item.key);
    const TerminologyParameter* p = FindByKey(terms, item.key);
    if (p != nullptr) entry["name"] = p->name;
    entry["type"] = KeyText(item.type);
    if (item.enumerated) {
      entry["value"] = KeyText(static_cast<FourCC>(item.value));
      if (const TerminologyEnumeration* e = EnumerationOf(terms, item.type)) {
        for (int32_t i = 0; i < e->count; ++i) {
          if (e->entries[i].code == static_cast<FourCC>(item.value)) entry["label"] = e->entries[i].name;
        }
      }
    } else {
      entry["value"] = item.value;
    }
    parameters.push_back(entry);
  }
  nlohmann::ordered_json root;
  root["format"] = "vellastrix actions";
  root["version"] = 1;
  root["event"] = KeyText(terms.eventId);
  root["parameters"] = parameters;
  return root.dump(2) + "\n";
}

#if !defined(_WIN32)
std::string WriteTextFile(const std::string& path, const std::string& text) {
  return WriteFileBytes(path, std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(text.data()), text.size()));
}
#endif

std::string PlayedSettings(const Terminology* terms, const TerminologyEnumeration* glueCatalogue,
                           const std::string& play, const std::vector<std::string>& settings, Descriptor& out) {
  if (play.empty() && settings.empty()) return {};
  if (terms == nullptr) return "--set/--play: the filter module publishes no scripting terminology";
  if (!play.empty()) {
    if (std::string why = ReadActionFile(*terms, play, out, glueCatalogue); !why.empty()) return play + ": " + why;
  }
  for (const std::string& setting : settings) {
    if (std::string why = ApplySetting(*terms, setting, out, glueCatalogue); !why.empty()) return why;
  }
  return {};
}

}  // namespace vx::app
