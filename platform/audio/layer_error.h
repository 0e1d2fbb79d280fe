// The layer's error code, kept per calling thread.
#pragma once

namespace tonalift::audio {

void setError(int code);

// Sets `code` and returns `result`, for one-line failure returns.
template <typename T>
T fail(int code, T result) {
  setError(code);
  return result;
}

}  // namespace tonalift::audio
