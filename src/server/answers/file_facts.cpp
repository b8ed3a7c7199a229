/*
 * Builds a file's entity tag, its content type from the extension (Path_GetExtLow), and the ready
 * header text every answer for that version repeats. Each field ends in CRLF.
 */
#include "server/answers/file_facts.hpp"

#include "fs/path_text.hpp"
#include "server/http/file_validators.hpp"
#include "server/http/http_date.hpp"
#include "server/http/mime_type.hpp"
#include "text/utf8.hpp"

namespace leafpress {

std::shared_ptr<const FileFacts> FileFacts_Make(const std::wstring& name,
                                                const platform::FileStatus& status) {
  auto facts = std::make_shared<FileFacts>();
  facts->etag = ETag_Make(status);
  facts->content_type = utf8::Encode(File_ContentType(Path_GetExtLow(name)));
  facts->fields = "ETag: " + facts->etag + "\r\nLast-Modified: " +
                  HttpDate_Format(status.modify_seconds) +
                  "\r\nCache-Control: no-cache\r\nAccept-Ranges: bytes\r\n";
  return facts;
}

}  // namespace leafpress
