// The stand-in for live audio where kyx-view is built without JACK.

#include "Live.h"
#include "ViewOptions.h"
#include "kyxhost/Errors.h"

namespace kyxview {

std::unique_ptr<Live> prepareLive(const ViewOptions& options) {
    if (options.jack) {
        throw kyxhost::UsageError("this build plays no live audio: JACK is a Linux part of "
                                  "kyx-view");
    }
    return nullptr;
}

} // namespace kyxview
