#pragma once
// What the answer for a file says about it, following from its name and
// status alone: made once for each version of a kept file, not for each
// request.

#include <memory>
#include <string>

#include "platform/file_send.hpp"

namespace leafpress {

struct FileFacts {
  std::string etag;           // strong entity tag (ETag_Make)
  std::string content_type;   // from the name's extension
  // The fields every answer for the file carries, as sent: ETag,
  // Last-Modified, Cache-Control (no-cache: asked again each time, answered
  // 304 while unchanged) and Accept-Ranges.
  std::string fields;
};

// The facts of a file with this name (a path, or a path below the served
// folder) and status.
std::shared_ptr<const FileFacts> FileFacts_Make(const std::wstring& name,
                                                const platform::FileStatus& status);

}  // namespace leafpress
