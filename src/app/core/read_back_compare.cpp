#include "app/core/read_back_compare.h"

void TReadBackCompare::Feed(std::string_view chunk) {
    // Until a difference, every byte so far lay within the page: received_ <= its size.
    if (!differs_)
        differs_ = page_.substr(received_, chunk.size()) != chunk; // also bytes past its end
    received_ += chunk.size();
}
