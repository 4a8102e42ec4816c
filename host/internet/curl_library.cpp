#include "host/internet/curl_library.h"

#include <curl/curl.h>

#include <mutex>

namespace qelinet {

// Never undone: the layer is linked to stay loaded (-z nodelete), so libcurl's
// state lives as long as the process.
bool CurlReady() {
  static std::once_flag once;
  static bool ready = false;
  std::call_once(once, [] { ready = curl_global_init(CURL_GLOBAL_DEFAULT) == CURLE_OK; });
  return ready;
}

}  // namespace qelinet
