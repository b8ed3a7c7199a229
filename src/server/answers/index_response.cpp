#include "server/answers/index_response.hpp"

#include <memory>
#include <utility>

#include "html/htmout.hpp"
#include "text/number_text.hpp"

namespace leafpress {

std::wstring Index_FileName(uint16_t port, int32_t counter) {
  return To_tstring(port, 10) + L"_" + u32to0t(static_cast<uint32_t>(counter), 10, 4) + L".htm";
}

namespace {

IndexPage StoreAndAnswer(std::shared_ptr<const std::string> page, uint16_t port, int32_t& counter,
                         IndexStore& store, bool keep) {
  if (!keep) return IndexPage{std::move(page), false, {}};
  ++counter;
  // The store's thread writes the file from these very bytes. Normally it
  // has written them and let them go before the answer leaves; after a slow
  // or failing store it still holds them, and the answer shares them: a
  // page is held once either way.
  IndexPage answer;
  answer.bytes = page;
  if (!store.Store(Index_FileName(port, counter), std::move(page), &answer.stored)) {
    answer.still_storing = true;
    return answer;
  }
  platform::FileStatus status;
  if (answer.stored.IsOpen() &&
      (platform::QueryOpenStatus(answer.stored, status) != 0 || status.size != answer.bytes->size())) {
    answer.stored.Close();  // changed by someone else meanwhile: send the bytes
  }
  return answer;
}

}  // namespace

IndexPage Index_Respond(const std::wstring& mapped_path, uint16_t port, int32_t& counter,
                        IndexStore& store, bool keep) {
  return StoreAndAnswer(std::make_shared<const std::string>(Make_index_UTF8(mapped_path)), port,
                        counter, store, keep);
}

IndexPage Index_Respond(const std::wstring& mapped_path, uint16_t port, int32_t& counter,
                        IndexStore& store, IndexPageCache& pages, bool keep) {
  return StoreAndAnswer(pages.Page(mapped_path), port, counter, store, keep);
}

}  // namespace leafpress
