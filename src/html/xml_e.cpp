/*
 * Builds an element tree (name, text, attributes, children) and writes it as markup text in which
 * tabs stand where line breaks and indents would go. An element named kCommentName is a comment,
 * with its body shaped by CommentBody. An element with no name is a container: AddChild splices
 * its children in its place, and the writers output its text or its children. ToText writes a
 * plain Xml_E in one pass through AppendOwnText, which reads the members directly. Any other type
 * goes through the getters and through ToText for each child; both paths give the same layout.
 */
#include "html/xml_e.hpp"

#include <cstddef>
#include <typeinfo>
#include <utility>

#include "desktop/message_con.hpp"
#include "text/strings.hpp"

namespace leafpress {
namespace {

// The name that marks a comment element. IsComment and AppendOwnText compare against it, and the
// writers then output <!--text--> instead of a tag.
constexpr wchar_t kCommentName[] = L"---";

// A null pointer reads as the empty string, so every pointer overload here accepts null.
std::wstring FromPointer(const wchar_t* text) {
  return text != nullptr ? std::wstring(text) : std::wstring();
}

// Appends the text up to its first null character, as a text-pointer reader sees it.
void AppendUpToNull(std::wstring& out, const std::wstring& text) {
  // When there is no null character, find returns npos and append takes the whole string. For
  // "ab\0c" the result is "ab".
  out.append(text, 0, text.find(L'\0'));
}

// name="value" and the tab that follows each attribute.
void AppendAttribute(std::wstring& out, const Xml_Attribute& attribute) {
  AppendUpToNull(out, attribute.GetName());
  out.append(L"=\"");
  AppendUpToNull(out, attribute.GetValue());
  out.append(L"\"\t");
}

// Tab, body, tab, with the second dash of every "--" turned into a tab.
std::wstring CommentBody(const std::wstring& cmt) {
  // Each replacement is searched again from the changed character, so a run of dashes keeps no
  // "--". "a---b" gives "\ta-\t-b\t", and "----" gives "\t-\t-\t\t".
  std::wstring body = L"\t" + cmt + L"\t";
  for (std::size_t pos = body.find(L"--"); pos != std::wstring::npos; pos = body.find(L"--", pos)) {
    body[pos + 1] = L'\t';
    ++pos;  // resume at the replaced character
  }
  return body;
}

}  // namespace

// ---- Xml_Attribute ------------------------------------------------------------

bool Xml_Attribute::SetAttribute(const std::wstring& name, const std::wstring& val) {
  Name = name;
  Value = val;
  return true;
}

// Always returns true, as the string overload does.
bool Xml_Attribute::SetAttribute(const wchar_t* name, const wchar_t* val) {
  Name = FromPointer(name);
  Value = FromPointer(val);
  return true;
}

std::wstring Xml_Attribute::GetName() const { return Name; }
std::wstring Xml_Attribute::GetValue() const { return Value; }

// ---- Xml_E: building and inspecting ----------------------------------------------

Xml_E::Xml_E(const wchar_t* name) : Name(FromPointer(name)) {}

// Afterwards all four members are empty, so IsEmpty is true.
bool Xml_E::Clear() {
  Name.clear();
  Text.clear();
  Attributes.clear();
  Children.clear();
  return true;
}

bool Xml_E::IsEmpty() const {
  return GetName().empty() && GetText().empty() && GetAttributeCount() == 0 &&
         GetChildCount() == 0;
}

bool Xml_E::SetName(const std::wstring& name) {
  Name = name;
  return true;
}

bool Xml_E::SetName(const wchar_t* name) { return SetName(FromPointer(name)); }

bool Xml_E::SetText(const std::wstring& text) {
  Text = text;
  return true;
}

bool Xml_E::SetText(const wchar_t* text) { return SetText(FromPointer(text)); }

// Only the name and the text change; attributes and children already on the element stay and are
// written after the comment.
bool Xml_E::SetComment(const wchar_t* cmt) {
  SetName(kCommentName);
  return SetText(CommentBody(FromPointer(cmt)));
}

bool Xml_E::SetComment(const std::wstring& cmt) { return SetComment(cmt.c_str()); }

// Duplicates are not checked. Every copy is written, and GetAttribute(name) returns the first
// match.
bool Xml_E::AddAttribute(const wchar_t* attN, const wchar_t* value) {
  Xml_Attribute attribute;
  attribute.SetAttribute(attN, value);
  Attributes.push_back(std::move(attribute));
  return true;
}

bool Xml_E::AddAttribute(const std::wstring& attN, const std::wstring& value) {
  return AddAttribute(attN.c_str(), value.c_str());
}

std::wstring Xml_E::GetName() const { return Name; }
std::wstring Xml_E::GetText() const { return Text; }
bool Xml_E::IsComment() const { return Name == kCommentName; }

int32_t Xml_E::GetAttributeCount() const { return static_cast<int32_t>(Attributes.size()); }

// An index out of range gives a default-constructed attribute instead of failing.
Xml_Attribute Xml_E::GetAttribute(int32_t index) const {
  if (index < 0 || index >= GetAttributeCount()) return Xml_Attribute();
  return Attributes[static_cast<std::size_t>(index)];
}

// A named element is appended as one child. An unnamed one is replaced by its children, each added
// by this same rule, so nested containers flatten. An unnamed element with no children adds
// nothing.
bool Xml_E::AddChild(const Xml_E& ch) {
  if (!ch.GetName().empty()) {
    Children.push_back(ch);
    return true;
  }
  // An unnamed element spliced into itself would grow while being read:
  // splice a snapshot instead.
  if (&ch == this) return AddChild(Xml_E(ch));
  for (int32_t i = 0; i < ch.GetChildCount(); ++i) AddChild(ch.GetChild(i));
  return true;
}

bool Xml_E::AddChild(Xml_E&& ch) {
  // A self-move goes through a copy, which then comes back here as a different object.
  if (&ch == this) return AddChild(Xml_E(ch));
  if (!ch.GetName().empty()) {
    Children.push_back(std::move(ch));
    return true;
  }
  // Unnamed: its children instead, each by the same rule, taken over too.
  // (Read through GetChild like the copying form when ch is of a derived
  // class, whose children may be other than those it stores.)
  if (typeid(ch) != typeid(Xml_E)) return AddChild(static_cast<const Xml_E&>(ch));
  // The children are moved out one by one and then cleared, so ch is left with no children.
  for (Xml_E& child : ch.Children) AddChild(std::move(child));
  ch.Children.clear();
  return true;
}

int32_t Xml_E::GetChildCount() const { return static_cast<int32_t>(Children.size()); }

// An index out of range gives an unnamed empty element, which AddChild would drop.
Xml_E Xml_E::GetChild(int32_t index) const {
  if (index < 0 || index >= GetChildCount()) return Xml_E(L"");
  return Children[static_cast<std::size_t>(index)];
}

// ---- Xml_E: queries ----------------------------------------------------------------

std::wstring Xml_E::GetAttribute(const wchar_t* attrName) const {
  const std::wstring wanted = FromPointer(attrName);
  for (int32_t i = 0; i < GetAttributeCount(); ++i) {
    const Xml_Attribute attribute = GetAttribute(i);
    if (attribute.GetName() == wanted) return attribute.GetValue();
  }
  return std::wstring();
}

std::wstring Xml_E::GetAttribute(const std::wstring& attrName) const {
  return GetAttribute(attrName.c_str());
}

// Searches depth-first in child order: each direct child and then its descendants, through
// GetElement. The first element whose name matches is returned as a copy, or an unnamed element if
// none matches. The progress bar advances once per direct child.
Xml_E Xml_E::GetChildElement(const wchar_t* name) const {
  const std::wstring wanted = FromPointer(name);
  MessageCon progress(L"Xml_E::GetElement ...", static_cast<uint32_t>(GetChildCount()));
  for (int32_t i = 0; i < GetChildCount(); ++i) {
    progress.SetBarInc();
    Xml_E found = GetChild(i).GetElement(wanted.c_str());
    if (found.GetName() == wanted) return found;
  }
  return Xml_E(L"");
}

Xml_E Xml_E::GetChildElement(const std::wstring& name) const {
  return GetChildElement(name.c_str());
}

Xml_E Xml_E::GetElement(const wchar_t* name) const {
  // The element itself is checked before its children.
  if (GetName() == FromPointer(name)) return *this;
  return GetChildElement(name);
}

Xml_E Xml_E::GetElement(const std::wstring& name) const { return GetElement(name.c_str()); }

// ---- Xml_E: text output ----------------------------------------------------------

std::wstring Xml_E::ToText() const {
  // A plain Xml_E takes the one-buffer path; any other type is read through its getters below.
  if (typeid(*this) == typeid(Xml_E)) {
    std::wstring out;
    AppendOwnText(out);
    return out;
  }
  const std::wstring name = GetName();
  const std::wstring text = GetText();
  // For an unnamed element, text wins over children: the children are written only when the text
  // is empty.
  if (name.empty()) return text.empty() ? Child_ToText() : text;
  if (IsComment()) {
    std::wstring out = L"<!--" + text + L"-->";
    // The children of a comment go into a second comment after a line end.
    if (GetChildCount() > 0) out += L"\r\n<!--" + Child_ToText() + L"-->";
    return out;
  }

  std::wstring out;
  // Layout: "<a\thref=\"x\"\t>t</a>". An element with children writes ">\t\t", its children joined
  // by tabs, then "\t</name>".
  out.append(L"<").append(name).append(L"\t");
  for (int32_t i = 0; i < GetAttributeCount(); ++i) {
    const Xml_Attribute attribute = GetAttribute(i);
    AppendAttribute(out, attribute);
  }
  const bool text_written = !text.empty();
  if (text_written) {
    out.append(L">");
    AppendUpToNull(out, text);
  }
  const std::wstring children = Child_ToText();
  const bool children_written = !children.empty();
  if (children_written) {
    // Sized once: the children's text may be the whole page.
    out.reserve(out.size() + 3 + children.size() + 3 + name.size() + 1);
    out.append(text_written ? L"\t\t" : L">\t\t").append(children);
  }

  if (children_written) return out.append(L"\t</").append(name).append(L">");
  if (text_written) return out.append(L"</").append(name).append(L">");
  // With neither text nor children the element closes itself, as in "<br\t/>".
  return out.append(L"/>");
}

void Xml_E::AppendOwnText(std::wstring& out) const {
  const auto append_children = [&] {
    for (std::size_t i = 0; i < Children.size(); ++i) {
      // Siblings are separated by one tab, the same as String_Join in Child_ToText.
      if (i > 0) out += L'\t';
      Children[i].AppendOwnText(out);
    }
  };
  if (Name.empty()) {
    if (Text.empty()) {
      append_children();
    } else {
      out += Text;
    }
    return;
  }
  if (Name == kCommentName) {
    out.append(L"<!--").append(Text).append(L"-->");
    if (!Children.empty()) {
      out += L"\r\n<!--";
      append_children();
      out += L"-->";
    }
    return;
  }

  out.append(L"<").append(Name).append(L"\t");
  for (const Xml_Attribute& attribute : Attributes) {
    AppendAttribute(out, attribute);
  }
  const bool text_written = !Text.empty();
  if (text_written) {
    out.append(L">");
    AppendUpToNull(out, Text);
  }
  if (!Children.empty()) {
    out.append(text_written ? L"\t\t" : L">\t\t");
    append_children();
    out.append(L"\t</").append(Name).append(L">");
  } else if (text_written) {
    out.append(L"</").append(Name).append(L">");
  } else {
    out.append(L"/>");
  }
}

// Appends to out in place for a plain Xml_E; any other type is built with ToText and then
// appended.
void Xml_E::AppendText(std::wstring& out) const {
  if (typeid(*this) == typeid(Xml_E)) {
    AppendOwnText(out);
  } else {
    out += ToText();
  }
}

// Always ends as if children follow: html() gives "<html\tlang=\"ja\"\t>\t\t". Together with
// ClosingText, this lets an element's children be written separately between its two ends.
std::wstring Xml_E::OpeningText() const {
  std::wstring out;
  out.append(L"<").append(GetName()).append(L"\t");
  for (int32_t i = 0; i < GetAttributeCount(); ++i) {
    const Xml_Attribute attribute = GetAttribute(i);
    AppendAttribute(out, attribute);
  }
  const std::wstring text = GetText();
  if (text.empty()) return out.append(L">\t\t");
  out.append(L">");
  AppendUpToNull(out, text);
  return out.append(L"\t\t");
}

// For the html element this gives "\t</html>", the same ending ToText writes after children.
std::wstring Xml_E::ClosingText() const { return L"\t</" + GetName() + L">"; }

// With no children this is empty, which ToText takes to mean no child part. Otherwise it is each
// child's ToText joined by tabs.
std::wstring Xml_E::Child_ToText() const {
  const int32_t count = GetChildCount();
  if (count == 0) return std::wstring();
  StringList texts;
  texts.reserve(static_cast<std::size_t>(count));
  for (int32_t i = 0; i < count; ++i) texts.push_back(GetChild(i).ToText());
  return String_Join(texts, L"\t");
}

}  // namespace leafpress
