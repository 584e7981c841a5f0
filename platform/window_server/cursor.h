// The pointer shapes views ask for over parts of themselves. Plain value.
#pragma once

namespace korvo::platform {

enum class Cursor { kArrow, kPointingHand };

}  // namespace korvo::platform
