/*
 * Tests the Xml_E element tree and its Xml_Attribute name and value pairs: building, copying,
 * turning elements into comments, adding attributes and children, writing tab-separated markup,
 * searching by name, and the progress line searches draw on stderr. Several tests subclass Xml_E
 * to show that IsEmpty, ToText and the queries read the tree only through its virtual getters, so
 * a derived class can present a tree other than the one it stores. Trees are built with small
 * helpers that take an element by value and return the changed copy, so a whole page fits in one
 * nested expression. The progress tests swap MessageCon's tick source in SetUp and restore the
 * platform clock in TearDown.
 */
#include "html/xml_e.hpp"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "desktop/message_con.hpp"
#include "platform/platform.hpp"
#include "text/utf8.hpp"

namespace leafpress {
namespace {

// Names of the children of an element, in order.
std::vector<std::wstring> ChildNames(const Xml_E& e) {
  // Reads through GetChildCount and GetChild, so on a derived element it sees what the virtual
  // getters show, not what is stored.
  std::vector<std::wstring> names;
  for (int32_t i = 0; i < e.GetChildCount(); ++i) names.push_back(e.GetChild(i).GetName());
  return names;
}

// Builds a nameless element holding one named child per entry; AddChild treats a nameless element
// as a fragment and splices its children in instead of nesting it, which the children tests rely
// on.
Xml_E Fragment(std::initializer_list<const wchar_t*> child_names) {
  Xml_E fragment(L"");
  for (const wchar_t* name : child_names) fragment.AddChild(Xml_E(name));
  return fragment;
}

// ---- construction -------------------------------------------------------------

TEST(XmlE, ConstructedElementHasOnlyItsName) {
  const Xml_E e(L"p");
  EXPECT_EQ(e.GetName(), L"p");
  EXPECT_EQ(e.GetText(), L"");
  EXPECT_EQ(e.GetAttributeCount(), 0);
  EXPECT_EQ(e.GetChildCount(), 0);
  EXPECT_FALSE(e.IsComment());
  // A name alone is enough to make an element non-empty.
  EXPECT_FALSE(e.IsEmpty());
}

TEST(XmlE, EmptyNameOrNullPointerGivesEmptyUnnamedElement) {
  EXPECT_TRUE(Xml_E(L"").IsEmpty());
  // The pointer form treats nullptr like an empty string.
  EXPECT_TRUE(Xml_E(nullptr).IsEmpty());
}

TEST(XmlE, CopyIsDeepAndIndependent) {
  Xml_E original(L"div");
  original.AddAttribute(L"id", L"x");
  Xml_E inner(L"p");
  inner.AddChild(Xml_E(L"b"));
  original.AddChild(inner);

  // Every change below is made to the copy; the checks after it show the original, down to its
  // grandchild, is untouched.
  Xml_E copy = original;
  copy.SetName(L"span");
  copy.AddAttribute(L"class", L"y");
  copy.AddChild(Xml_E(L"i"));

  EXPECT_EQ(original.GetName(), L"div");
  EXPECT_EQ(original.GetAttributeCount(), 1);
  EXPECT_EQ(ChildNames(original), std::vector<std::wstring>{L"p"});
  EXPECT_EQ(original.GetChild(0).GetChild(0).GetName(), L"b");

  Xml_E assigned(L"x");
  // Assigning over an existing element replaces its name, attributes and children with deep copies
  // of the original's.
  assigned = original;
  EXPECT_EQ(assigned.GetName(), L"div");
  EXPECT_EQ(assigned.GetAttribute(0).GetValue(), L"x");
  EXPECT_EQ(assigned.GetChild(0).GetChild(0).GetName(), L"b");
}

// ---- comments -------------------------------------------------------------------

TEST(XmlE, SetCommentBreaksEveryDoubleDash) {
  struct Case {
    std::wstring cmt;
    std::wstring body;
  };
  // Dashes are read left to right in pairs, and each pair "--" becomes "-\t"; the result is then
  // wrapped in one tab on each side. For "a---b" the pair becomes "-\t" and the lone dash stays,
  // giving "a-\t-b" and the body "\ta-\t-b\t"; four dashes give "-\t-\t". Other characters, line
  // ends and markup pass through unchanged.
  const Case cases[] = {
      {L"a--b", L"\ta-\tb\t"},
      {L"a---b", L"\ta-\t-b\t"},
      {L"----", L"\t-\t-\t\t"},
      {L"", L"\t\t"},
      {L"x-y", L"\tx-y\t"},
      {L"-", L"\t-\t"},
      {L"--", L"\t-\t\t"},
      {L"-----", L"\t-\t-\t-\t"},
      {L"a--b--c", L"\ta-\tb-\tc\t"},
      {L"Time\t2024\r\nx--y", L"\tTime\t2024\r\nx-\ty\t"},
      {L"line1\nline2\r\n", L"\tline1\nline2\r\n\t"},
      {L"<b>&\"", L"\t<b>&\"\t"},
      {L"D:\\a--b\\x.exe", L"\tD:\\a-\tb\\x.exe\t"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.cmt));
    Xml_E e(L"");
    EXPECT_TRUE(e.SetComment(c.cmt));
    // SetComment renames the element to the reserved name "---" that IsComment looks for.
    EXPECT_EQ(e.GetName(), L"---");
    EXPECT_TRUE(e.IsComment());
    EXPECT_EQ(e.GetText(), c.body);
  }
}

TEST(XmlE, SetCommentPointerFormGivesTheSameBody) {
  Xml_E e(L"");
  e.SetComment(L"a--b");
  EXPECT_EQ(e.GetText(), L"\ta-\tb\t");
  // The cast picks the pointer overload; a null pointer gives the body of an empty comment,
  // "\t\t".
  e.SetComment(static_cast<const wchar_t*>(nullptr));
  EXPECT_EQ(e.GetText(), L"\t\t");
}

TEST(XmlE, SetCommentOfStringIsCutAtFirstNull) {
  Xml_E e(L"");
  // Unlike SetName and SetText, the string form of SetComment stops at the first null, so only "a"
  // is kept and the dashes after it never reach the body.
  e.SetComment(std::wstring(L"a\0--b", 5));
  EXPECT_EQ(e.GetText(), L"\ta\t");
}

TEST(XmlE, SetCommentKeepsAttributesAndChildren) {
  Xml_E e(L"p");
  e.AddAttribute(L"a", L"1");
  e.AddChild(Xml_E(L"q"));
  // Only name and text are replaced; the attribute and the child stay.
  e.SetComment(L"c");
  EXPECT_TRUE(e.IsComment());
  EXPECT_EQ(e.GetAttributeCount(), 1);
  EXPECT_EQ(ChildNames(e), std::vector<std::wstring>{L"q"});
}

TEST(XmlE, SetNameDashesMakesCommentWithoutTouchingText) {
  Xml_E e(L"p");
  e.SetText(L"a--b");
  // Renaming to "---" makes a comment but skips the dash breaking and tab wrapping of SetComment,
  // so the text keeps its raw "--".
  e.SetName(L"---");
  EXPECT_TRUE(e.IsComment());
  EXPECT_EQ(e.GetText(), L"a--b");
}

TEST(XmlE, IsCommentNeedsExactlyThreeDashes) {
  // Two, four, spaced or prefixed dashes all leave an ordinary element.
  for (const wchar_t* name : {L"--", L"----", L"-- -", L"", L"!---"}) {
    SCOPED_TRACE(testing::PrintToString(std::wstring(name)));
    EXPECT_FALSE(Xml_E(name).IsComment());
  }
  EXPECT_TRUE(Xml_E(L"---").IsComment());
}

// ---- names and texts --------------------------------------------------------------

TEST(XmlE, StringFormsOfSetNameAndSetTextStoreTheWholeString) {
  const std::wstring with_null(L"a\0b", 3);
  Xml_E e(L"");
  // String forms keep the embedded null and everything after it; the pointer forms below stop at
  // it.
  e.SetName(with_null);
  e.SetText(with_null);
  EXPECT_EQ(e.GetName(), with_null);
  EXPECT_EQ(e.GetText(), with_null);

  e.SetName(with_null.c_str());
  e.SetText(with_null.c_str());
  EXPECT_EQ(e.GetName(), L"a");
  EXPECT_EQ(e.GetText(), L"a");
}

TEST(XmlE, SetNameAcceptsAnyTextIncludingEmpty) {
  Xml_E e(L"p");
  // SetName does not check the name: it returns true for an empty one, which leaves the element
  // empty, and for one with spaces and angle brackets.
  EXPECT_TRUE(e.SetName(L""));
  EXPECT_TRUE(e.IsEmpty());
  EXPECT_TRUE(e.SetName(L" odd <name> "));
  EXPECT_EQ(e.GetName(), L" odd <name> ");
}

// ---- attributes --------------------------------------------------------------------

TEST(XmlE, AddAttributeKeepsDuplicatesInOrder) {
  Xml_E e(L"x");
  // A second "a" neither replaces nor is rejected by the first; both stay, in insertion order.
  EXPECT_TRUE(e.AddAttribute(L"a", L"1"));
  EXPECT_TRUE(e.AddAttribute(std::wstring(L"a"), std::wstring(L"2")));
  ASSERT_EQ(e.GetAttributeCount(), 2);
  EXPECT_EQ(e.GetAttribute(0).GetName(), L"a");
  EXPECT_EQ(e.GetAttribute(0).GetValue(), L"1");
  EXPECT_EQ(e.GetAttribute(1).GetName(), L"a");
  EXPECT_EQ(e.GetAttribute(1).GetValue(), L"2");
}

TEST(XmlE, AddAttributeAcceptsEmptyNameAndValue) {
  Xml_E e(L"x");
  e.AddAttribute(L"", L"");
  ASSERT_EQ(e.GetAttributeCount(), 1);
  EXPECT_EQ(e.GetAttribute(0).GetName(), L"");
  EXPECT_EQ(e.GetAttribute(0).GetValue(), L"");
}

TEST(XmlE, AddAttributeOfStringsIsCutAtFirstNull) {
  Xml_E e(L"x");
  // The string form of AddAttribute stops at the first null in both the name and the value.
  e.AddAttribute(std::wstring(L"n\0m", 3), std::wstring(L"v\0w", 3));
  EXPECT_EQ(e.GetAttribute(0).GetName(), L"n");
  EXPECT_EQ(e.GetAttribute(0).GetValue(), L"v");
}

TEST(XmlE, PositionsOutsideTheListsGiveEmptyResults) {
  Xml_E e(L"x");
  e.AddAttribute(L"a", L"1");
  e.AddChild(Xml_E(L"c"));
  // With one attribute and one child, index 1 is just past the end; the negatives and int32
  // extremes are out of range too.
  for (int32_t index : {-1, 1, INT32_MIN, INT32_MAX}) {
    SCOPED_TRACE(index);
    // An out-of-range read gives a default attribute and an empty element rather than failing.
    const Xml_Attribute attribute = e.GetAttribute(index);
    EXPECT_EQ(attribute.GetName(), L"");
    EXPECT_EQ(attribute.GetValue(), L"");
    EXPECT_TRUE(e.GetChild(index).IsEmpty());
  }
}

TEST(XmlAttribute, BothFormsSetNameAndValue) {
  Xml_Attribute attribute;
  EXPECT_EQ(attribute.GetName(), L"");
  EXPECT_EQ(attribute.GetValue(), L"");
  EXPECT_TRUE(attribute.SetAttribute(L"href", L"a b"));
  EXPECT_EQ(attribute.GetName(), L"href");
  EXPECT_EQ(attribute.GetValue(), L"a b");
  // Unlike AddAttribute, the string form of SetAttribute keeps a null inside the value.
  EXPECT_TRUE(attribute.SetAttribute(std::wstring(L"n"), std::wstring(L"v\0w", 3)));
  EXPECT_EQ(attribute.GetName(), L"n");
  EXPECT_EQ(attribute.GetValue(), std::wstring(L"v\0w", 3));
}

// ---- children ------------------------------------------------------------------------

TEST(XmlE, AddChildOfFragmentSplicesItsChildrenInOrder) {
  Xml_E e(L"body");
  e.AddChild(Xml_E(L"a"));
  // The nameless fragment is not added as a node; its three children follow "a" in their own
  // order.
  EXPECT_TRUE(e.AddChild(Fragment({L"p", L"q", L"r"})));
  EXPECT_EQ(ChildNames(e), (std::vector<std::wstring>{L"a", L"p", L"q", L"r"}));
}

TEST(XmlE, AddChildSplicesNestedFragmentsAndDropsTheirTexts) {
  Xml_E inner = Fragment({L"q"});
  Xml_E text(L"");
  text.SetText(L"loose text");
  Xml_E outer(L"");
  outer.SetText(L"outer text");
  outer.AddAttribute(L"dropped", L"1");
  outer.AddChild(Xml_E(L"p"));
  // inner is a fragment, so q is spliced into outer here, and the nameless text element on the
  // next line adds nothing.
  outer.AddChild(inner);
  outer.AddChild(text);
  outer.AddChild(Xml_E(L"r"));

  Xml_E e(L"x");
  // Splicing takes only outer's children p, q and r; its text and attribute are dropped, so e
  // gains neither.
  e.AddChild(outer);
  EXPECT_EQ(ChildNames(e), (std::vector<std::wstring>{L"p", L"q", L"r"}));
  EXPECT_EQ(e.GetText(), L"");
  EXPECT_EQ(e.GetAttributeCount(), 0);
}

TEST(XmlE, AddChildOfTextWithoutChildrenAddsNothing) {
  Xml_E text(L"");
  text.SetText(L"hello");
  Xml_E e(L"p");
  EXPECT_TRUE(e.AddChild(text));
  // A nameless element with no children contributes nothing, yet AddChild still returns true.
  EXPECT_TRUE(e.AddChild(Xml_E(L"")));
  EXPECT_EQ(e.GetChildCount(), 0);
}

// Handing over a temporary gives what a copy gives: named children are
// appended, fragments spliced in order, texts of fragments dropped.
TEST(XmlE, AddChildTakingOverGivesWhatACopyGives) {
  // Builds the same tree twice, once handing over temporaries and once through the const reference
  // overload, so the two results can be compared.
  const auto build = [](bool take_over) {
    Xml_E inner = Fragment({L"q"});
    Xml_E outer(L"");
    outer.SetText(L"dropped");
    outer.AddChild(Xml_E(L"p"));
    outer.AddChild(inner);
    Xml_E deep(L"s");
    deep.AddChild(Xml_E(L"t"));
    Xml_E e(L"x");
    if (take_over) {
      e.AddChild(std::move(outer));
      e.AddChild(std::move(deep));
    } else {
      e.AddChild(static_cast<const Xml_E&>(outer));
      e.AddChild(static_cast<const Xml_E&>(deep));
    }
    return e;
  };
  const Xml_E copied = build(false);
  const Xml_E taken = build(true);
  EXPECT_EQ(ChildNames(taken), (std::vector<std::wstring>{L"p", L"q", L"s"}));
  // Equal ToText output shows the handed-over path keeps the order and nesting of the copying
  // path, including the child t under s.
  EXPECT_EQ(taken.ToText(), copied.ToText());

  Xml_E self(L"");
  self.AddChild(Xml_E(L"a"));
  // Handing a fragment over to itself still splices its one child once, so self ends with two "a"
  // children.
  self.AddChild(std::move(self));
  EXPECT_EQ(ChildNames(self), (std::vector<std::wstring>{L"a", L"a"}));
}

TEST(XmlE, StoredChildIsACopy) {
  Xml_E child(L"e");
  child.AddChild(Xml_E(L"deep"));
  Xml_E parent(L"p");
  parent.AddChild(child);
  // Renaming and clearing the source after AddChild reaches neither the stored child nor its own
  // child.
  child.SetName(L"renamed");
  child.Clear();
  EXPECT_EQ(parent.GetChild(0).GetName(), L"e");
  EXPECT_EQ(parent.GetChild(0).GetChild(0).GetName(), L"deep");
}

TEST(XmlE, ChangingAFetchedChildLeavesTheTreeAlone) {
  Xml_E parent(L"p");
  parent.AddChild(Xml_E(L"c"));
  // GetChild returns a copy, so renaming it leaves the stored child as it was.
  Xml_E fetched = parent.GetChild(0);
  fetched.SetName(L"changed");
  EXPECT_EQ(parent.GetChild(0).GetName(), L"c");
}

TEST(XmlE, NamedElementMayBeAddedToItself) {
  Xml_E e(L"p");
  e.AddChild(Xml_E(L"q"));
  // The added child is a copy of e as it was before the call, holding only q, so the tree does not
  // become circular.
  e.AddChild(e);
  EXPECT_EQ(ChildNames(e), (std::vector<std::wstring>{L"q", L"p"}));
  EXPECT_EQ(ChildNames(e.GetChild(1)), std::vector<std::wstring>{L"q"});
}

TEST(XmlE, FragmentSplicedIntoItselfAddsItsChildrenOnce) {
  Xml_E fragment = Fragment({L"p", L"q"});
  // Splicing a fragment into itself reads its child list as it was before the call, so p and q are
  // added once, not repeatedly.
  EXPECT_TRUE(fragment.AddChild(fragment));
  EXPECT_EQ(ChildNames(fragment), (std::vector<std::wstring>{L"p", L"q", L"p", L"q"}));
}

// ---- emptiness and clearing -------------------------------------------------------------

TEST(XmlE, IsEmptyFollowsAttributesAndClear) {
  Xml_E e(L"");
  EXPECT_TRUE(e.IsEmpty());
  e.AddAttribute(L"a", L"1");
  EXPECT_FALSE(e.IsEmpty());
  // Clear returns true and removes the attribute, making the element empty again.
  EXPECT_TRUE(e.Clear());
  EXPECT_TRUE(e.IsEmpty());
}

TEST(XmlE, EachFieldAloneMakesAnElementNotEmpty) {
  Xml_E named(L"n");
  Xml_E with_text(L"");
  with_text.SetText(L"t");
  Xml_E with_attribute(L"");
  // An attribute with empty name and empty value still counts.
  with_attribute.AddAttribute(L"", L"");
  Xml_E with_child(L"");
  with_child.AddChild(Xml_E(L"c"));
  for (const Xml_E* e : {&named, &with_text, &with_attribute, &with_child}) {
    SCOPED_TRACE(e->GetName() + L"|" + e->GetText());
    EXPECT_FALSE(e->IsEmpty());
  }
}

TEST(XmlE, ClearedCommentIsNoLongerAComment) {
  Xml_E e(L"");
  e.SetComment(L"note");
  e.AddAttribute(L"a", L"1");
  e.AddChild(Xml_E(L"c"));
  // Clear also drops the reserved name, so the element stops being a comment.
  e.Clear();
  EXPECT_FALSE(e.IsComment());
  EXPECT_TRUE(e.IsEmpty());
  EXPECT_EQ(e.GetName(), L"");
  EXPECT_EQ(e.GetText(), L"");
}

// ---- calls through the virtual operations ------------------------------------------------

// Records which of its operations the base class calls, and in what order.
class CallLog : public Xml_E {
 public:
  // Each override records its tag and returns the base result unchanged, so behaviour stays the
  // same and only the calls are logged.
  explicit CallLog(const wchar_t* name) : Xml_E(name) {}
  std::wstring GetName() const override { return Log(L"name", Xml_E::GetName()); }
  std::wstring GetText() const override { return Log(L"text", Xml_E::GetText()); }
  int32_t GetAttributeCount() const override { return Log(L"attrs", Xml_E::GetAttributeCount()); }
  int32_t GetChildCount() const override { return Log(L"children", Xml_E::GetChildCount()); }
  // Mutable so the const getters can append to it.
  mutable std::vector<std::wstring> calls;

 private:
  template <typename T>
  T Log(const wchar_t* what, T value) const {
    calls.push_back(what);
    return value;
  }
};

TEST(XmlE, IsEmptyAsksInOrderAndStopsAtTheFirstFailure) {
  CallLog empty(L"");
  EXPECT_TRUE(empty.IsEmpty());
  // An empty element passes all four checks, so every getter is asked: name, text, attribute
  // count, child count.
  EXPECT_EQ(empty.calls, (std::vector<std::wstring>{L"name", L"text", L"attrs", L"children"}));

  CallLog named(L"n");
  EXPECT_FALSE(named.IsEmpty());
  // The name is checked first and is not empty, so the other three getters are never called.
  EXPECT_EQ(named.calls, std::vector<std::wstring>{L"name"});

  CallLog with_attribute(L"");
  with_attribute.AddAttribute(L"a", L"");
  EXPECT_FALSE(with_attribute.IsEmpty());
  // Name and text are empty but the attribute count is not, so the child count is never asked.
  EXPECT_EQ(with_attribute.calls, (std::vector<std::wstring>{L"name", L"text", L"attrs"}));
}

TEST(XmlE, SetCommentNamesThroughSetName) {
  struct NameLog : Xml_E {
    NameLog() : Xml_E(L"") {}
    // Overrides only the pointer form; SetComment calls it exactly once, with "---".
    bool SetName(const wchar_t* name) override {
      names.push_back(name);
      return Xml_E::SetName(name);
    }
    std::vector<std::wstring> names;
  } e;
  e.SetComment(L"c");
  EXPECT_EQ(e.names, std::vector<std::wstring>{L"---"});
}

// ---- text output --------------------------------------------------------------------------

Xml_E Element(const wchar_t* name, const wchar_t* text = L"") {
  Xml_E e(name);
  // With the default empty text this leaves the element as constructed.
  e.SetText(text);
  return e;
}

Xml_E WithAttribute(Xml_E e, const wchar_t* name, const wchar_t* value) {
  // Taking the element by value and returning it lets calls nest inside one expression.
  e.AddAttribute(name, value);
  return e;
}

Xml_E WithChildren(Xml_E e, std::initializer_list<Xml_E> children) {
  // Each child goes through AddChild, so a nameless child is spliced rather than nested.
  for (const Xml_E& child : children) e.AddChild(child);
  return e;
}

Xml_E Comment(const wchar_t* cmt) {
  Xml_E e(L"");
  e.SetComment(cmt);
  return e;
}

// what labels the case in the failure trace; text is the expected output of tree.
struct TextCase {
  const char* what;
  Xml_E tree;
  std::wstring text;
};

TEST(XmlEText, WorkedExamples) {
  // The element form is "<name", a tab before each attribute written name="value", a tab, then
  // "/>" when there is neither text nor child, otherwise ">", the text and "</name>". Children add
  // "\t\t" after the text, one tab between children and "\t" before the closing tag, as in
  // "<p\t>hi\t\t<br\t/>\t</p>". A nameless element writes its children joined by tabs.
  const TextCase cases[] = {
      {"comment", Comment(L"Time\t2024\r\nx--y"), L"<!--\tTime\t2024\r\nx-\ty\t-->"},
      {"link", WithAttribute(Element(L"a", L"sub"), L"href", L"sub/"), L"<a\thref=\"sub/\"\t>sub</a>"},
      {"br", Element(L"br"), L"<br\t/>"},
      {"meta", WithAttribute(WithAttribute(Element(L"meta"), L"name", L"viewport"), L"content",
                             L"width=device-width"),
       L"<meta\tname=\"viewport\"\tcontent=\"width=device-width\"\t/>"},
      {"page",
       WithChildren(WithAttribute(Element(L"html"), L"lang", L"ja"),
                    {WithChildren(Element(L"head"),
                                  {WithAttribute(Element(L"meta"), L"charset", L"UTF-8"),
                                   Element(L"title", L"T")}),
                     WithChildren(Element(L"body"),
                                  {WithChildren(Element(L"p", L"hi"), {Element(L"br")})})}),
       L"<html\tlang=\"ja\"\t>\t\t<head\t>\t\t<meta\tcharset=\"UTF-8\"\t/>\t<title\t>T</title>\t"
       L"</head>\t<body\t>\t\t<p\t>hi\t\t<br\t/>\t</p>\t</body>\t</html>"},
      {"fragment", WithChildren(Element(L""), {Element(L"p"), Element(L"q")}), L"<p\t/>\t<q\t/>"},
  };
  for (const TextCase& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(c.tree.ToText(), c.text);
  }
}

TEST(XmlEText, ElementShapes) {
  // In the last shape the nameless child is spliced away by AddChild, so x has no child and is
  // written as "<x\t/>".
  const TextCase cases[] = {
      {"no text, no children", WithAttribute(Element(L"x"), L"k", L"v"), L"<x\tk=\"v\"\t/>"},
      {"text only", WithAttribute(Element(L"x", L"T"), L"k", L"v"), L"<x\tk=\"v\"\t>T</x>"},
      {"children only", WithChildren(WithAttribute(Element(L"x"), L"k", L"v"), {Element(L"c")}),
       L"<x\tk=\"v\"\t>\t\t<c\t/>\t</x>"},
      {"text and children", WithChildren(Element(L"x", L"T"), {Element(L"c"), Element(L"d")}),
       L"<x\t>T\t\t<c\t/>\t<d\t/>\t</x>"},
      {"child that writes nothing", WithChildren(Element(L"x"), {Element(L"")}), L"<x\t/>"},
  };
  for (const TextCase& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(c.tree.ToText(), c.text);
  }
}

TEST(XmlEText, EdgeCases) {
  // Renaming to "---" keeps the raw text, so this comment is written with no tabs and with "--"
  // inside.
  Xml_E renamed_comment = Element(L"x", L"a--b");
  renamed_comment.SetName(L"---");
  // A nameless element writes only its text; its attribute is never written.
  Xml_E text_element = Element(L"", L"just <text>");
  text_element.AddAttribute(L"ignored", L"1");
  Xml_E commented_with_attribute = WithAttribute(Comment(L"c"), L"k", L"v");

  // Nothing is escaped: "<", "&" and quotes go out as given. A comment with children writes
  // itself, then "\r\n", then each child wrapped in its own "<!--" and "-->". A nameless element
  // with text writes just the text and drops its child.
  const TextCase cases[] = {
      {"empty attribute", WithAttribute(Element(L"x"), L"", L""), L"<x\t=\"\"\t/>"},
      {"nothing escaped", WithAttribute(Element(L"a", L"<b>"), L"href", L"a&b \"c\".htm"),
       L"<a\thref=\"a&b \"c\".htm\"\t><b></a>"},
      {"comment set by name", renamed_comment, L"<!--a--b-->"},
      {"comment with child", WithChildren(Comment(L"c"), {Element(L"x")}),
       L"<!--\tc\t-->\r\n<!--<x\t/>-->"},
      {"comment attributes unwritten", commented_with_attribute, L"<!--\tc\t-->"},
      {"empty fragment", Element(L""), L""},
      {"text element", text_element, L"just <text>"},
      {"text element with child", WithChildren(Element(L"", L"t"), {Element(L"c")}), L"t"},
      {"line ends kept", Element(L"p", L"a\r\nb\tc"), L"<p\t>a\r\nb\tc</p>"},
      {"non-ASCII", WithAttribute(Element(L"a", L"\u65e5\u672c"), L"href", L"\u00e9/"),
       L"<a\thref=\"\u00e9/\"\t>\u65e5\u672c</a>"},
  };
  for (const TextCase& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(c.tree.ToText(), c.text);
  }
}

TEST(XmlEText, ElementFormCutsTextAndAttributesAtNull) {
  Xml_E e(L"p");
  e.SetText(std::wstring(L"ab\0cd", 5));
  // SetText keeps the whole string; only the element form of the output cuts it.
  EXPECT_EQ(e.ToText(), L"<p\t>ab</p>");

  Xml_E starts_with_null(L"p");
  starts_with_null.SetText(std::wstring(L"\0x", 2));
  // Text starting with a null is cut to nothing, but the element keeps the open-and-close form
  // rather than "/>".
  EXPECT_EQ(starts_with_null.ToText(), L"<p\t></p>");

  Xml_E text_element(L"");
  text_element.SetText(std::wstring(L"ab\0cd", 5));
  // A nameless element writes its stored text whole, null included.
  EXPECT_EQ(text_element.ToText(), std::wstring(L"ab\0cd", 5));
}

// An element written in parts (opening, children, closing) reads as the
// element written whole; AppendText appends exactly ToText.
TEST(XmlEText, PartsMakeTheWholeText) {
  // The second child has text and an attribute, so the parts are checked with a child that writes
  // more than a bare tag.
  const std::vector<Xml_E> children = {Element(L"c"), WithAttribute(Element(L"d", L"D"), L"k", L"v")};
  // The text fields are unused here; the expected output is built from OpeningText, the children
  // and ClosingText.
  const TextCase cases[] = {
      {"body", Element(L"body"), L""},
      {"attributes", WithAttribute(WithAttribute(Element(L"html"), L"lang", L"ja"), L"x", L""), L""},
      {"text", WithAttribute(Element(L"a", L"t"), L"href", L"x"), L""},
      {"cut at null", WithAttribute(Element(L"p", L"a\0b"), std::wstring(L"k\0j", 3).c_str(), L"v"), L""},
  };
  for (const TextCase& c : cases) {
    SCOPED_TRACE(c.what);
    // Adds one child, then two, so both a lone child and the tab between two children are checked.
    for (std::size_t count = 1; count <= children.size(); ++count) {
      Xml_E whole = c.tree;
      std::wstring parts = c.tree.OpeningText();
      for (std::size_t i = 0; i < count; ++i) {
        whole.AddChild(children[i]);
        // Children are joined by one tab, with none before the first.
        if (i > 0) parts += L'\t';
        children[i].AppendText(parts);
      }
      parts += c.tree.ClosingText();
      EXPECT_EQ(parts, whole.ToText());
      std::wstring appended = L"x";
      // AppendText adds to what the string already holds rather than replacing it.
      whole.AppendText(appended);
      EXPECT_EQ(appended, L"x" + whole.ToText());
    }
  }
  // With no children, the opening part still ends in the "\t\t" that introduces children, and the
  // closing part starts with the "\t" that follows them.
  EXPECT_EQ(Element(L"body").OpeningText(), L"<body\t>\t\t");
  EXPECT_EQ(Element(L"body").ClosingText(), L"\t</body>");
}

TEST(XmlEText, ChildToTextHasTabsOnlyBetweenChildren) {
  // Child_ToText writes only the children joined by tabs; the parent's own text "T" below is not
  // part of it.
  EXPECT_EQ(Element(L"x").Child_ToText(), L"");
  EXPECT_EQ(WithChildren(Element(L"x"), {Element(L"a")}).Child_ToText(), L"<a\t/>");
  EXPECT_EQ(WithChildren(Element(L"x", L"T"), {Element(L"a"), Element(L"b", L"B")}).Child_ToText(),
            L"<a\t/>\t<b\t>B</b>");
}

TEST(XmlEText, ManyChildrenAreJoinedWithOneTabEach) {
  Xml_E body(L"body");
  std::wstring expected;
  // 300 children check that joining never adds a leading or trailing tab.
  for (int i = 0; i < 300; ++i) {
    body.AddChild(Element(L"br"));
    expected += (i == 0 ? L"" : L"\t");
    expected += L"<br\t/>";
  }
  EXPECT_EQ(body.Child_ToText(), expected);
}

TEST(XmlEText, ToTextLeavesTheElementUnchanged) {
  Xml_E e = WithChildren(WithAttribute(Element(L"x", L"T"), L"k", L"v"), {Element(L"c")});
  // Writing twice gives the same text and leaves the text and child count as they were.
  const std::wstring first = e.ToText();
  EXPECT_EQ(e.ToText(), first);
  EXPECT_EQ(e.GetText(), L"T");
  EXPECT_EQ(e.GetChildCount(), 1);
}

// An element of a derived class is written through its virtual operations;
// a plain one reads its parts in place. Both give the same text.
TEST(XmlEText, PlainAndDerivedElementsWriteTheSame) {
  struct Derived : Xml_E {
    // Copying into a derived type makes ToText take the path through the virtual getters instead
    // of reading the parts in place.
    explicit Derived(const Xml_E& e) : Xml_E(e) {}
  };
  Xml_E null_text(L"p");
  null_text.SetText(std::wstring(L"a\0b", 3));
  Xml_E null_fragment(L"");
  null_fragment.SetText(std::wstring(L"a\0b", 3));
  // The last two trees check that both paths cut at the null in the element form and keep it in
  // the nameless form.
  const Xml_E trees[] = {
      Element(L"br"),
      Element(L""),
      Element(L"", L"just text"),
      Comment(L"x--y"),
      WithChildren(Comment(L"c"), {Element(L"x"), Element(L"y", L"Y")}),
      WithChildren(WithAttribute(Element(L"a", L"T"), L"href", L"h"), {Element(L"c")}),
      WithChildren(Element(L"html"),
                   {WithChildren(Element(L"head"), {Comment(L"g"), Element(L"title", L"T")}),
                    WithChildren(Element(L"body"), {Element(L"hr"), Element(L"a", L"x")})}),
      null_text,
      null_fragment,
  };
  for (const Xml_E& tree : trees) {
    // utf8::Encode turns the wide output into a narrow string for the failure trace.
    SCOPED_TRACE(utf8::Encode(tree.ToText()));
    EXPECT_EQ(Derived(tree).ToText(), tree.ToText());
  }
}

TEST(XmlEText, ElementFormCutsAttributeNamesAndValuesAtNull) {
  // AddAttribute already cuts; a derived element can still hand out such an attribute.
  struct NullAttribute : Xml_E {
    NullAttribute() : Xml_E(L"x") {}
    // Claims one attribute and returns one whose name and value hold nulls, which AddAttribute
    // could not store.
    int32_t GetAttributeCount() const override { return 1; }
    Xml_Attribute GetAttribute(int32_t) const override {
      Xml_Attribute attribute;
      attribute.SetAttribute(std::wstring(L"k\0j", 3), std::wstring(L"v\0w", 3));
      return attribute;
    }
    using Xml_E::GetAttribute;
  };
  // The element form writes only "k" and "v", the parts before each null.
  EXPECT_EQ(NullAttribute().ToText(), L"<x\tk=\"v\"\t/>");
}

// Shows a tree other than the one it stores.
class Projected : public Xml_E {
 public:
  // The stored name is never shown: every getter below returns fixed values, so output that
  // matches them came through the overrides.
  Projected() : Xml_E(L"stored") {}
  std::wstring GetName() const override { return L"shown"; }
  std::wstring GetText() const override { return L"T"; }
  int32_t GetAttributeCount() const override { return 1; }
  Xml_Attribute GetAttribute(int32_t) const override {
    Xml_Attribute attribute;
    attribute.SetAttribute(L"k", L"v");
    return attribute;
  }
  int32_t GetChildCount() const override { return 2; }
  // Index 0 gives c0; any other index gives c1.
  Xml_E GetChild(int32_t index) const override { return Xml_E(index == 0 ? L"c0" : L"c1"); }
  using Xml_E::GetAttribute;
};

TEST(XmlEText, ToTextReadsTheTreeThroughItsVirtualOperations) {
  const Projected e;
  // Name, text, attribute and both children all come from the overrides; "stored" appears nowhere.
  EXPECT_EQ(e.ToText(), L"<shown\tk=\"v\"\t>T\t\t<c0\t/>\t<c1\t/>\t</shown>");
  EXPECT_EQ(e.Child_ToText(), L"<c0\t/>\t<c1\t/>");
}

TEST(XmlEQuery, QueriesReadTheTreeThroughItsVirtualOperations) {
  const Projected e;
  // The name-based queries also go through the overrides: the attribute k and the children c0 and
  // c1 exist only there.
  EXPECT_EQ(e.GetAttribute(L"k"), L"v");
  EXPECT_EQ(e.GetElement(L"c1").GetName(), L"c1");
  EXPECT_EQ(e.GetChildElement(L"c0").GetName(), L"c0");
}

// ---- queries ---------------------------------------------------------------------------------

TEST(XmlEQuery, AttributeByNameGivesTheFirstExactMatch) {
  Xml_E e(L"x");
  e.AddAttribute(L"a", L"1");
  e.AddAttribute(L"a", L"2");
  e.AddAttribute(L"empty", L"");
  struct Case {
    std::wstring name;
    std::wstring value;
  };
  // Matching is exact and case-sensitive, so "A" and "a " miss, and of the two "a" attributes the
  // first wins. A miss and an attribute with an empty value both give "", so the result cannot
  // tell them apart.
  const Case cases[] = {
      {L"a", L"1"}, {L"A", L""}, {L"a ", L""}, {L"empty", L""}, {L"missing", L""}, {L"", L""},
      {std::wstring(L"a\0b", 3), L"1"},  // the string form is cut at its first null
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.name));
    EXPECT_EQ(e.GetAttribute(c.name), c.value);
    // Both overloads are checked; in the last case the pointer form also stops at the null.
    EXPECT_EQ(e.GetAttribute(c.name.c_str()), c.value);
  }
}

TEST(XmlEQuery, AttributeWithEmptyNameIsFound) {
  Xml_E e(L"x");
  e.AddAttribute(L"", L"v");
  EXPECT_EQ(e.GetAttribute(L""), L"v");
}

// html(head(title), body)
Xml_E SmallPage() {
  return WithChildren(Element(L"html"), {WithChildren(Element(L"head"), {Element(L"title", L"T")}),
                                         Element(L"body")});
}

TEST(XmlEQuery, GetElementFindsCopiesAnywhereInTheSubtree) {
  const Xml_E page = SmallPage();
  // GetElement checks the element itself first, so searching for "html" returns a copy of the
  // whole page.
  EXPECT_EQ(page.GetElement(L"title").ToText(), L"<title\t>T</title>");
  EXPECT_EQ(page.GetElement(std::wstring(L"html")).ToText(), page.ToText());
  EXPECT_EQ(page.GetElement(L"body").ToText(), L"<body\t/>");
  // Name matching is case-sensitive, and a miss returns an empty element.
  EXPECT_TRUE(page.GetElement(L"Title").IsEmpty());
  EXPECT_TRUE(page.GetElement(L"missing").IsEmpty());
}

TEST(XmlEQuery, GetChildElementExcludesTheElementItself) {
  const Xml_E page = SmallPage();
  // GetChildElement starts below the element, so the root's own name is not found.
  EXPECT_TRUE(page.GetChildElement(L"html").IsEmpty());
  // head comes back with its one child, title.
  EXPECT_EQ(page.GetChildElement(std::wstring(L"head")).GetChildCount(), 1);
}

TEST(XmlEQuery, ChangingAResultLeavesTheTreeAlone) {
  Xml_E page = SmallPage();
  Xml_E title = page.GetElement(L"title");
  // The result is a copy, so changing its text leaves the page's title as it was.
  title.SetText(L"changed");
  EXPECT_EQ(page.GetElement(L"title").GetText(), L"T");
}

TEST(XmlEQuery, FirstMatchInDocumentOrderWins) {
  // The match deep inside the first child comes before the later child.
  const Xml_E tree = WithChildren(
      Element(L"root"),
      {WithChildren(Element(L"a"), {WithChildren(Element(L"b"), {Element(L"x", L"deep")})}),
       Element(L"x", L"later")});
  EXPECT_EQ(tree.GetElement(L"x").GetText(), L"deep");

  // A parent comes before its own children.
  const Xml_E nested = WithChildren(Element(L"root"),
                                    {WithChildren(Element(L"x", L"outer"), {Element(L"x", L"inner")})});
  EXPECT_EQ(nested.GetElement(L"x").GetText(), L"outer");
}

TEST(XmlEQuery, CommentsAreFoundByTheirReservedName) {
  const Xml_E head = WithChildren(Element(L"head"), {Element(L"meta"), Comment(L"c")});
  // The comment is found under its reserved name and comes back whole, body tabs included.
  EXPECT_EQ(head.GetElement(L"---").ToText(), L"<!--\tc\t-->");
}

TEST(XmlEQuery, SearchForTheEmptyName) {
  const Xml_E fragment = WithChildren(Element(L"", L"t"), {Element(L"p")});
  // The fragment's own empty name matches, so the search returns the fragment itself with its text
  // and child.
  const Xml_E found = fragment.GetElement(L"");
  EXPECT_EQ(found.GetText(), L"t");
  EXPECT_EQ(found.GetChildCount(), 1);

  // Every node of the page is named, so the empty name finds nothing.
  const Xml_E miss = SmallPage().GetElement(std::wstring());
  EXPECT_TRUE(miss.IsEmpty());
}

TEST(XmlEQuery, StringFormsAreCutAtTheirFirstNull) {
  const Xml_E page = SmallPage();
  // Both string forms stop at the null, so "title\0x" searches for "title".
  EXPECT_EQ(page.GetElement(std::wstring(L"title\0x", 7)).GetText(), L"T");
  EXPECT_EQ(page.GetChildElement(std::wstring(L"title\0x", 7)).GetText(), L"T");
}

// Drives the clock of the progress display.
class ProgressClock : public MessageCon {
 public:
  // A clock that moves on 101 ms at each reading, so every redraw the
  // percentage asks for is allowed.
  static void UseSteppingClock() {
    now_ms = 50'000;
    TickSource = [] { return now_ms += 101; };
    // Both clock setters reset Last_Tick to 0.0, so each test starts from the same state whatever
    // an earlier test left.
    Last_Tick = 0.0;
  }
  static void UsePlatformClock() {
    // Restores the real tick source so tests after this fixture are not driven by the stepping
    // clock.
    TickSource = &platform::TickCount;
    Last_Tick = 0.0;
  }

 private:
  // The class is not meant to be created; it only gives static access to MessageCon's clock
  // members.
  ProgressClock() : MessageCon(L"", 0) {}
  // Fake time in milliseconds, advanced and returned by the stepping clock at each reading.
  static inline uint32_t now_ms = 0;
};

class XmlEQueryProgress : public testing::Test {
 protected:
  // Every test of this fixture runs on the stepping clock and gives the platform clock back
  // afterwards.
  void SetUp() override { ProgressClock::UseSteppingClock(); }
  void TearDown() override { ProgressClock::UsePlatformClock(); }
};

Xml_E Numbered(const wchar_t* name, const wchar_t* prefix, int count) {
  Xml_E e(name);
  // Children are named prefix followed by their index, from 0 to count - 1.
  for (int i = 0; i < count; ++i) e.AddChild(Xml_E((prefix + std::to_wstring(i)).c_str()));
  return e;
}

TEST_F(XmlEQueryProgress, FewerThanTenChildrenAtEveryLevelWriteNothing) {
  Xml_E tree = Numbered(L"root", L"c", 8);
  tree.AddChild(Numbered(L"inner", L"g", 9));  // the root's ninth child
  // Capturing stderr shows whether a search drew any progress.
  testing::internal::CaptureStderr();
  EXPECT_EQ(tree.GetElement(L"g8").GetName(), L"g8");
  EXPECT_TRUE(tree.GetElement(L"missing").IsEmpty());
  // Neither level reaches ten children, so no progress line or blanking is written, whether the
  // search hits or misses.
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
}

TEST_F(XmlEQueryProgress, NestedLevelsShowOneLineOfRunTotalsAndBlankIt) {
  // root holds c0..c9; c0 holds g0..g19. The search for g5 opens both levels.
  Xml_E tree(L"root");
  tree.AddChild(Numbered(L"c0", L"g", 20));
  for (int i = 1; i < 10; ++i) tree.AddChild(Xml_E((L"c" + std::to_wstring(i)).c_str()));

  testing::internal::CaptureStderr();
  // Each line shows children visited over a running total, then a 20-character bar with one star
  // per full 5 percent, ending in "\r" so the next line overwrites it. The root's first child
  // gives 1 / 10 and two stars; opening c0 adds its 20 children for a total of 30, and g0 to g5
  // are steps 2 to 7, so 5 / 30 is 16.7 percent and three stars.
  EXPECT_EQ(tree.GetElement(L"g5").GetName(), L"g5");
  // Each opened level blanks the line once when its search ends; the blank is one space longer
  // than the longest line drawn, 25 + 10 + 4 + 20 = 59 characters, so 60 spaces.
  const std::string blank = std::string(60, ' ') + "\r";
  EXPECT_EQ(testing::internal::GetCapturedStderr(),
            "Xml_E::GetElement ...    ( 1 / 10 )    **..................\r"
            "Xml_E::GetElement ...    ( 2 / 30 )    *...................\r"
            "Xml_E::GetElement ...    ( 3 / 30 )    **..................\r"
            "Xml_E::GetElement ...    ( 4 / 30 )    **..................\r"
            "Xml_E::GetElement ...    ( 5 / 30 )    ***.................\r"
            "Xml_E::GetElement ...    ( 6 / 30 )    ****................\r"
            "Xml_E::GetElement ...    ( 7 / 30 )    ****................\r" +
                blank + blank);
}

TEST_F(XmlEQueryProgress, MissOnTenChildrenDrawsEachTenthAndBlanks) {
  const Xml_E tree = Numbered(L"root", L"c", 10);
  testing::internal::CaptureStderr();
  // A miss on ten children draws all ten steps, the bar gaining two stars per step.
  EXPECT_TRUE(tree.GetChildElement(L"missing").IsEmpty());
  std::string expected;
  for (int step = 1; step <= 10; ++step) {
    const std::string count = "( " + std::to_string(step) + " / 10 )";
    // Each line is the 25-character label, the count, four spaces and the 20-character bar.
    expected += "Xml_E::GetElement ...    " + count + "    " + std::string(2 * step, '*') +
                std::string(20 - 2 * step, '.') + "\r";
  }
  expected += std::string(61, ' ') + "\r";  // the last line, "( 10 / 10 )", is the longest
  EXPECT_EQ(testing::internal::GetCapturedStderr(), expected);
}

}  // namespace
}  // namespace leafpress
