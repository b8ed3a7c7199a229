#pragma once
// The element tree the system builds its pages from, and its flat text form.
//
// A tree is a plain value: an element owns its attributes and its children by
// value, there are no parent links and no shared nodes, copying an element
// copies its whole subtree, and every accessor hands out a copy. Nothing is
// validated and nothing is escaped.
//
// An element is one of four kinds, decided by its name and text:
//   name not empty, not "---"   element       <name\tattrs>text\t\tchildren\t</name>
//   name "---"                  comment       <!--text-->
//   name empty, text not empty  text element  its text alone
//   name empty, text empty      fragment      its children alone
//
// Both classes expose their operations as virtual functions and call their
// own operations through them, so a derived class sees every internal use.
// The destructors are not virtual: never delete a derived object through a
// pointer to its base.
//
// A text-pointer argument is read up to its first null character; a null
// pointer reads as the empty text.

#include <cstdint>
#include <string>
#include <vector>

namespace leafpress {

// One attribute: a name and a value, both stored unchanged.
class Xml_Attribute {
 public:
  Xml_Attribute() = default;

  // Both forms set Name and Value and give true.
  virtual bool SetAttribute(const std::wstring& name, const std::wstring& val);
  virtual bool SetAttribute(const wchar_t* name, const wchar_t* val);
  virtual std::wstring GetName() const;
  virtual std::wstring GetValue() const;

 protected:
  std::wstring Name;
  std::wstring Value;
};

class Xml_E {
 public:
  // An element named `name`, without text, attributes or children.
  // An empty name gives an unnamed element (a fragment).
  explicit Xml_E(const wchar_t* name);

  // Becomes equal to Xml_E(L""); a comment stops being one. Gives true.
  virtual bool Clear();
  // True when the name and the text are empty and both lists are empty.
  virtual bool IsEmpty() const;

  // Replaces the name. The empty name makes the element unnamed; "---" makes
  // it a comment whose text is written unchanged (SetComment alone prepares a
  // comment body). The wstring form stores the whole string. Gives true.
  virtual bool SetName(const std::wstring& name);
  virtual bool SetName(const wchar_t* name);
  // Replaces the text, unchanged. The wstring form stores the whole string.
  virtual bool SetText(const std::wstring& text);
  virtual bool SetText(const wchar_t* text);

  // Makes the element a comment with the body tab, cmt, tab, in which every
  // second dash of a run of dashes becomes a tab, so it holds no "--".
  // Attributes and children stay. The wstring form is cut at its first null.
  //   a--b     => "\ta-\tb\t"
  //   a---b    => "\ta-\t-b\t"
  //   ----     => "\t-\t-\t\t"
  //   (empty)  => "\t\t"
  virtual bool SetComment(const wchar_t* cmt);
  virtual bool SetComment(const std::wstring& cmt);

  // Appends an attribute; empty names and repeated names are kept as given.
  // The wstring form is cut at the first null of each string. Gives true.
  virtual bool AddAttribute(const wchar_t* attN, const wchar_t* value);
  virtual bool AddAttribute(const std::wstring& attN, const std::wstring& value);

  virtual std::wstring GetName() const;
  virtual std::wstring GetText() const;
  // True when the name is exactly "---".
  virtual bool IsComment() const;
  virtual int32_t GetAttributeCount() const;

  // The value of the first attribute named exactly `attrName` (case counts);
  // the empty text when there is none. The wstring form is cut at its first null.
  //   a="1" a="2", "a" => "1";   "A" => (empty)
  virtual std::wstring GetAttribute(const wchar_t* attrName) const;
  virtual std::wstring GetAttribute(const std::wstring& attrName) const;
  // A copy of the attribute at `index` (0 is the first added); outside the
  // list (negative, or >= GetAttributeCount()) an attribute with empty name
  // and value.
  virtual Xml_Attribute GetAttribute(int32_t index) const;

  // Appends a copy of `ch` with its subtree. An unnamed `ch` adds its
  // children instead, each by the same rule, so only named elements are ever
  // stored; its own text and attributes are dropped. Gives true.
  //   fragment{p, q, r} => p, q, r appended in order
  //   text element without children => nothing appended
  virtual bool AddChild(const Xml_E& ch);
  // The same, taking the child's subtree over instead of copying it.
  virtual bool AddChild(Xml_E&& ch);
  virtual int32_t GetChildCount() const;
  // A copy of the child at `index` with its subtree; outside the list an
  // unnamed empty element.
  virtual Xml_E GetChild(int32_t index) const;

  // A copy of the first element below this one (this one excluded), in
  // document order, named exactly `name`; an unnamed empty element when there
  // is none. Shows its progress on the standard error stream, one progress
  // display per level of at least 10 children. The wstring form is cut at
  // its first null.
  virtual Xml_E GetChildElement(const wchar_t* name) const;
  virtual Xml_E GetChildElement(const std::wstring& name) const;
  // As GetChildElement, but this element is tested first.
  //   searching "" => this element when it is unnamed, else an unnamed empty element
  virtual Xml_E GetElement(const wchar_t* name) const;
  virtual Xml_E GetElement(const std::wstring& name) const;

  // The element and its subtree as flat mark-up text: tags separated by
  // tabs, no line breaks but those a comment carries, nothing escaped.
  //   br                          => <br\t/>
  //   a href="sub/" text "sub"    => <a\thref="sub/"\t>sub</a>
  //   comment with one child x    => <!--body-->\r\n<!--<x\t/>-->
  //   fragment{p, q}              => <p\t/>\t<q\t/>
  // In the element form a text, an attribute name or value is cut at its
  // first null; a text element and a comment write their text whole.
  virtual std::wstring ToText() const;
  // The children's texts with one tab between neighbours; empty without children.
  virtual std::wstring Child_ToText() const;

  // Appends ToText() to out; an element of this very class is written in
  // place, without a text of its own.
  void AppendText(std::wstring& out) const;

  // ToText of a named element that is no comment, in three parts, for a
  // subtree too large to hold at once: OpeningText, then the texts of one or
  // more children one tab apart, then ClosingText give what ToText gives for
  // the element holding those children (its own children are not written).
  //   body                 => "<body\t>\t\t"  ...  "\t</body>"
  //   a href="x", text "t" => "<a\thref=\"x\"\t>t\t\t"  ...  "\t</a>"
  std::wstring OpeningText() const;
  std::wstring ClosingText() const;

 protected:
  std::wstring Name;
  std::wstring Text;
  std::vector<Xml_Attribute> Attributes;
  std::vector<Xml_E> Children;

 private:
  // ToText of an element of this very class, whose operations are all its
  // own: its parts are read in place and the whole subtree is written into
  // `out`, with no copies of subtrees or texts on the way.
  void AppendOwnText(std::wstring& out) const;
};

}  // namespace leafpress
