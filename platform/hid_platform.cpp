#include "platform/hid_platform.h"

namespace irtouch {

const char* ToString(TransferResult result) {
    switch (result) {
        case TransferResult::Ok: return "ok";
        case TransferResult::TimedOut: return "timed out";
        case TransferResult::Lost: return "device lost";
        case TransferResult::Failed: return "failed";
    }
    return "?";
}

}  // namespace irtouch
