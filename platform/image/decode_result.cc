/*
 * Maps each ImageError to a fixed English phrase. The return after the switch covers a value
 * outside the enumerators, and every answer is a string literal, so callers may keep the pointer.
 */
#include "platform/image/decode_result.h"

namespace korvo::platform {

const char* imageErrorText(ImageError error) {
  switch (error) {
    case ImageError::kUnreadableFile:
      return "the file cannot be read";
    case ImageError::kFileTooLarge:
      return "the file is too large";
    case ImageError::kUnknownFormat:
      return "neither PNG nor JPEG";
    case ImageError::kTooLarge:
      return "the picture is too large";
    case ImageError::kUndecodable:
      return "the picture cannot be decoded";
  }
  return "unknown error";
}

}  // namespace korvo::platform
