#include "html/htmout.hpp"

namespace leafpress {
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

}  // namespace HtmOut
}  // namespace leafpress
