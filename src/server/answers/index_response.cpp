#include "server/answers/index_response.hpp"

#include <memory>
#include <utility>

#include "html/htmout.hpp"
#include "platform/platform.hpp"

namespace leafpress {

std::wstring Index_ListedPath(const std::wstring& mapped, const std::wstring& served_folder) {
  if (mapped.size() != served_folder.size() + 1 || !mapped.starts_with(served_folder)) return mapped;
  platform::FileStatus status;
  if (served_folder.empty() || (platform::QueryStatus(served_folder, status) == 0 && status.is_folder)) {
    return mapped;
  }
  // "?" is no name here: the listing falls back to the folder part, which is
  // the served folder (gone: nothing listed), and a name holding "?" has no
  // title, as a path ending in a separator has none.
  return mapped + L"?";
}

namespace {

IndexPage StoreAndAnswer(IndexPageBytes page, uint16_t port, int32_t& counter,
                         IndexStore& store, bool keep) {
  if (!keep) return IndexPage{std::move(page), {}};
  ++counter;
  // The store's thread writes the file from these very bytes. Normally it
  // has written them and let them go before the answer leaves; after a slow
  // or failing store it still holds them, and the answer shares them: a
  // page is held once either way.
  IndexPage answer;
  answer.bytes = page;
  if (!store.Store(port, counter, std::move(page), &answer.stored)) return answer;
  platform::FileStatus status;
  if (answer.stored.IsOpen() &&
      (platform::QueryOpenStatus(answer.stored, status) != 0 || status.size != answer.bytes.size())) {
    answer.stored.Close();  // changed by someone else meanwhile: send the bytes
  }
  return answer;
}

}  // namespace

IndexPage Index_Respond(const std::wstring& mapped_path, uint16_t port, int32_t& counter,
                        IndexStore& store, bool keep) {
  return StoreAndAnswer(IndexPageBytes{nullptr, std::make_shared<const std::string>(Make_index_UTF8(mapped_path))},
                        port, counter, store, keep);
}

IndexPage Index_Respond(const std::wstring& mapped_path, uint16_t port, int32_t& counter,
                        IndexStore& store, IndexPageCache& pages, bool keep) {
  return StoreAndAnswer(pages.Page(mapped_path), port, counter, store, keep);
}

}  // namespace leafpress
