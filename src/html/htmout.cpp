#include "html/htmout.hpp"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cwctype>
#include <string_view>
#include <vector>

#include "env/process_env.hpp"
#include "env/time_text.hpp"
#include "fs/enumerate.hpp"
#include "fs/path_text.hpp"
#include "platform/platform.hpp"
#include "text/strings.hpp"
#include "text/utf8.hpp"

namespace leafpress {
namespace {

constexpr wchar_t kStampLayout[] = L"%a %b %d %H:%M:%S %Y";
constexpr wchar_t kDateLayout[] = L"%b %d %Y";
constexpr wchar_t kClockLayout[] = L"%H:%M:%S";
constexpr wchar_t kDateTimeFormat[] = L"%Y/%m/%d %H:%M:%S";
constexpr wchar_t kDateFormat[] = L"%Y/%m/%d";

// The contact line: names under .invalid, which belong to nobody.
constexpr wchar_t kContactHost[] = L"leafpress.invalid";
constexpr wchar_t kContactMail[] = L"info@leafpress.invalid";

constexpr std::array<const wchar_t*, 12> kMonths = {L"Jan", L"Feb", L"Mar", L"Apr", L"May", L"Jun",
                                                    L"Jul", L"Aug", L"Sep", L"Oct", L"Nov", L"Dec"};
constexpr std::array<const wchar_t*, 7> kWeekdays = {L"Sun", L"Mon", L"Tue", L"Wed",
                                                     L"Thu", L"Fri", L"Sat"};

// The leading decimal number as a 32-bit wcstoul reads it: blanks, a sign,
// digits; a value past 32 bits reads as the largest one, a minus sign
// negates modulo 2^32.
uint32_t LeadingNumber(const std::wstring& text) {
  std::size_t i = 0;
  while (i < text.size() && std::iswspace(static_cast<wint_t>(text[i]))) ++i;
  bool negative = false;
  if (i < text.size() && (text[i] == L'+' || text[i] == L'-')) negative = text[i++] == L'-';
  uint64_t value = 0;
  bool too_large = false;
  for (; i < text.size() && text[i] >= L'0' && text[i] <= L'9'; ++i) {
    value = value * 10 + static_cast<uint64_t>(text[i] - L'0');
    if (value > UINT32_MAX) {
      too_large = true;
      value = UINT32_MAX;
    }
  }
  if (too_large) return UINT32_MAX;
  const auto result = static_cast<uint32_t>(value);
  return negative ? 0u - result : result;
}

int Field16(const std::wstring& text) { return static_cast<uint16_t>(LeadingNumber(text)); }

template <std::size_t N>
int IndexOf(const std::array<const wchar_t*, N>& names, const std::wstring& name) {
  for (std::size_t i = 0; i < N; ++i) {
    if (name == names[i]) return static_cast<int>(i);
  }
  return 0;
}

// The texts of the fields, empty where the stamp has none.
struct StampWords {
  std::wstring weekday, month, day, year, hour, minute, second;
};

// Word `index` of the list, or the empty text.
std::wstring Word(const StringList& words, std::size_t index) {
  return index < words.size() ? words[index] : std::wstring();
}

void ReadClock(const std::wstring& clock, StampWords& fields) {
  const StringList pieces = String_Split(clock, L':');
  fields.hour = Word(pieces, 0);
  fields.minute = Word(pieces, 1);
  fields.second = Word(pieces, 2);
}

StampWords SplitStamp(const std::wstring& stamp, const std::wstring& layout_given) {
  const StringList words = String_SplitSpace(stamp.c_str(), L" \t\r\n");
  std::wstring layout = layout_given;
  if (words.size() == 1 && String_Split(stamp, L':').size() == 3) layout = kClockLayout;
  if (words.size() == 3) layout = kDateLayout;

  StampWords fields;
  if (words.size() == 3 || layout == kDateLayout) {
    fields.month = Word(words, 0);
    fields.day = Word(words, 1);
    fields.year = Word(words, 2);
  } else if (words.size() == 5 || layout == kStampLayout) {
    fields.weekday = Word(words, 0);
    fields.month = Word(words, 1);
    fields.day = Word(words, 2);
    ReadClock(Word(words, 3), fields);
    fields.year = Word(words, 4);
  } else if (words.size() == 1) {
    ReadClock(words[0], fields);
  }
  return fields;
}

std::wstring FromPointer(const wchar_t* text) {
  return text != nullptr ? std::wstring(text) : std::wstring();
}

bool HasSeparator(platform::NativeName name) {
  return std::any_of(name.begin(), name.end(), [](platform::NativeChar c) { return c == '\\' || c == '/'; });
}

// Entry i as the page's two listings see it: whether EnumFolders lists it
// (its path ends in a separator) and the name its link shows (Path_GetName
// of its path, less the final separator of a folder). The entry's path is
// made only when a separator in its name or the prefix's last character
// could change either; otherwise the name is the entry's own, and it is
// made as a text only when `name` is asked for.
class LinkOf {
 public:
  LinkOf(const NameListing& listing, std::size_t i)
      : listing_(listing), i_(i), plain_(!listing.prefix.empty() && listing.prefix.back() == L'\\' &&
                                         !HasSeparator(listing.entries.NativeNameOf(i))) {}
  bool IsFolder() const { return plain_ ? listing_.entries.FactsOf(i_).is_folder : Path_LastIsSP(Path()); }
  std::wstring Name() const {
    if (plain_) return listing_.entries.Name(i_);
    const std::wstring path = Path();
    return Path_GetName(Path_LastIsSP(path) ? Path_DelLastSP(path) : path);
  }

 private:
  std::wstring Path() const {
    return listing_.prefix + listing_.entries.Name(i_) + (listing_.entries.FactsOf(i_).is_folder ? L"\\" : L"");
  }
  const NameListing& listing_;
  std::size_t i_;
  bool plain_;
};

// The link to one sub-folder: its name and "/".
Xml_E FolderLink(const std::wstring& name) {
  return HtmOut::a(HtmOut::href_of(name) + L"/", HtmOut::text_of(name) + L"/");
}

Xml_E FileLink(const std::wstring& name) {
  return HtmOut::a(HtmOut::href_of(name), HtmOut::text_of(name));
}

// The head of an index page whose generator comment shows `time`.
Xml_E IndexHead(const std::wstring& title, const std::wstring& time) {
  Xml_E head(L"head");
  head.AddChild(HtmOut::charset_UTF_8());
  head.AddChild(HtmOut::meta_viewport());
  head.AddChild(HtmOut::title(title));
  head.AddChild(HtmOut::comment(
      HtmOut::generator_text(HtmOut::module_stamps(), Get_module_name(nullptr), time)));
  return head;
}

// Wide text gathered a piece at a time and handed on as UTF-8: the bytes
// are those utf8::Encode gives for the whole text, since a surrogate pair
// is never cut between two pieces.
class Utf8Pieces {
 public:
  explicit Utf8Pieces(std::string& bytes) : bytes_(bytes) {}
  std::wstring& Text() { return text_; }
  // Room for a page of that many links, taken at once: grown step by step,
  // a large page would leave each smaller step behind in the heap.
  void Expect(std::size_t links) { bytes_.reserve(kPageStart + links * kBytesPerLink); }
  // Encodes what was gathered once it is a piece's worth.
  void Pass() {
    if (text_.size() >= kPiece) Encode(text_.size() - (IsHigh(text_.back()) ? 1 : 0));
  }
  void Finish() { Encode(text_.size()); }

 private:
  static constexpr std::size_t kPiece = 16 * 1024;
  static constexpr std::size_t kPageStart = 4096;  // the head and the body's frame
  static constexpr std::size_t kBytesPerLink = 64;  // a link of a 15-character name takes 54
  static bool IsHigh(wchar_t c) { return c >= 0xD800 && c <= 0xDBFF; }
  void Encode(std::size_t count) {
    utf8::AppendEncoded(bytes_, std::wstring_view(text_).substr(0, count));
    text_.erase(0, count);
  }
  std::string& bytes_;
  std::wstring text_;
};

// The text of an index page, written as it is made, in two parts: the
// head (WriteIndexHead), which holds the title and the generator comment,
// and the rest (WriteIndexBody), which holds the listing. The tree of the
// page (html holding head and body, body holding the links) is the one
// HT_Make_index_content describes, but each link is written as soon as it
// is made instead of being held until the whole tree is complete, so a
// folder of 100,000 entries never holds 200,000 elements at once.
void WriteIndexHead(const std::wstring& fold, const std::wstring& time, std::wstring& out) {
  out += HtmOut::html().OpeningText();
  IndexHead(Path_GetTitle(fold), time).AppendText(out);
}

// `expect` is told the number of entries listed; `pass` is called after
// each link and may take the text written so far away.
template <typename Expect, typename Pass>
void WriteIndexBody(const NameListing& listing, std::wstring& out, Expect expect, Pass pass) {
  expect(listing.entries.size());
  const FileNamePattern pages(L"*.htm*");
  const std::wstring br = HtmOut::br().ToText();
  const Xml_E body(L"body");

  out += L'\t';
  out += body.OpeningText();
  HtmOut::a_parent().AppendText(out);
  out += L'\t';
  HtmOut::hr().AppendText(out);
  const auto write_link = [&](const Xml_E& link) {
    out += L'\t';
    link.AppendText(out);
    out += L'\t';
    out += br;
    pass();
  };
  const std::size_t count = listing.entries.size();
  for (std::size_t i = 0; i < count; ++i) {
    const LinkOf link(listing, i);
    if (link.IsFolder()) write_link(FolderLink(link.Name()));
  }
  out += L'\t';
  HtmOut::hr().AppendText(out);
  for (std::size_t i = 0; i < count; ++i) {
    const LinkOf link(listing, i);
    if (link.IsFolder()) continue;
    const std::wstring name = link.Name();
    if (pages.MatchesName(name)) write_link(FileLink(name));
  }
  out += body.ClosingText();
  out += HtmOut::html().ClosingText();
}

// The generator comment's time of the second `time`, as the comment made
// in that second shows it.
std::wstring GeneratorTime(int64_t time) { return Time_Format(time, kDateTimeFormat); }

void AppendIndexHeadUTF8(std::string& bytes, const std::wstring& fold, int64_t time) {
  std::wstring head;
  WriteIndexHead(fold, GeneratorTime(time), head);
  utf8::AppendEncoded(bytes, head);
}

void AppendIndexBodyUTF8(std::string& bytes, const NameListing& listing) {
  Utf8Pieces pieces(bytes);
  WriteIndexBody(listing, pieces.Text(), [&](std::size_t links) { pieces.Expect(links); },
                 [&] { pieces.Pass(); });
  pieces.Finish();
}

}  // namespace

std::tm Parse_time(const wchar_t* dtStr, const wchar_t* p_fmt) {
  const StampWords fields = SplitStamp(FromPointer(dtStr), FromPointer(p_fmt));
  std::tm result{};
  if (!fields.hour.empty()) result.tm_hour = Field16(fields.hour);
  if (!fields.minute.empty()) result.tm_min = Field16(fields.minute);
  if (!fields.second.empty()) result.tm_sec = Field16(fields.second);
  if (!fields.day.empty()) result.tm_mday = Field16(fields.day);
  if (!fields.year.empty()) result.tm_year = Field16(fields.year) - 1900;
  if (!fields.month.empty()) result.tm_mon = IndexOf(kMonths, fields.month);
  if (!fields.weekday.empty()) result.tm_wday = IndexOf(kWeekdays, fields.weekday);
  return result;
}

std::wstring TS_to_Time_string(const wchar_t* dtStr, const wchar_t* fmt, const wchar_t* p_fmt) {
  return Time_Format(Parse_time(dtStr, p_fmt), fmt);
}

std::wstring HT_Make_index_content(const std::wstring& fold) {
  const NameListing listing = EnumNames(fold.c_str());
  std::wstring page;
  WriteIndexHead(fold, Now_Format(kDateTimeFormat), page);
  WriteIndexBody(listing, page, [](std::size_t) {}, [] {});
  return page;
}

std::wstring Make_index(const std::wstring& fold) { return HT_Make_index_content(fold); }

std::string Make_index_UTF8(const std::wstring& fold) {
  const NameListing listing = EnumNames(fold.c_str());
  std::string bytes;
  AppendIndexHeadUTF8(bytes, fold, platform::CurrentTime());
  AppendIndexBodyUTF8(bytes, listing);
  return bytes;
}

std::string Make_index_head_UTF8(const std::wstring& fold, int64_t time) {
  std::string bytes;
  AppendIndexHeadUTF8(bytes, fold, time);
  return bytes;
}

void Append_index_body_UTF8(std::string& bytes, const NameListing& listing) {
  AppendIndexBodyUTF8(bytes, listing);
}

namespace HtmOut {

Xml_E html() {
  Xml_E e(L"html");
  e.AddAttribute(L"lang", L"ja");
  return e;
}

Xml_E charset_UTF_8() {
  Xml_E e(L"meta");
  e.AddAttribute(L"charset", L"UTF-8");
  return e;
}

Xml_E meta_viewport() {
  Xml_E e(L"meta");
  e.AddAttribute(L"name", L"viewport");
  e.AddAttribute(L"content", L"width=device-width,initial-scale=1.0");
  return e;
}

Xml_E title(const std::wstring& name) {
  Xml_E e(L"");
  if (!name.empty()) {
    e.SetName(L"title");
    e.SetText(name);
  }
  return e;
}

Xml_E br() { return Xml_E(L"br"); }
Xml_E hr() { return Xml_E(L"hr"); }

Xml_E a(const std::wstring& ref, const std::wstring& text) {
  Xml_E e(L"a");
  e.AddAttribute(L"href", ref);
  e.SetText(text.empty() ? std::wstring(L" ") : text);
  return e;
}

Xml_E a(const std::wstring& name) { return a(name, name); }

Xml_E a_parent() { return a(L"..", L"../"); }

// ---- the generator comment ---------------------------------------------------

Xml_E comment(const std::wstring& cmmnt) {
  Xml_E e(L"");
  e.SetComment(cmmnt);
  return e;
}

BuildStamps module_stamps() {
  return {utf8::Decode(__TIMESTAMP__), utf8::Decode(__FILE__), utf8::Decode(__DATE__),
          utf8::Decode(__TIME__)};
}

std::wstring generator_text(const BuildStamps& stamps, const std::wstring& program,
                            const std::wstring& time) {
  std::wstring text = L"\r\n";
  text += L"Leafpress Kit\t1.02\t" +
          TS_to_Time_string(stamps.source_time.c_str(), kDateTimeFormat, kStampLayout) + L"\t" +
          Path_GetName(stamps.source_file) + L"\r\n";
  text += L"EXE          \t    \t" +
          TS_to_Time_string(stamps.build_date.c_str(), kDateFormat, kStampLayout) + L" " +
          stamps.build_time + L"\t" + program + L"\r\n";
  text += L"Time         \t    \t" + time + L"\r\n";
  text += std::wstring(kContactHost) + L" \t    \t" + kContactMail + L"\r\n";
  return text;
}

Xml_E comment() {
  return comment(generator_text(module_stamps(), Get_module_name(nullptr), Now_Format(kDateTimeFormat)));
}

}  // namespace HtmOut
}  // namespace leafpress
