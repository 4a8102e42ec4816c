// libcurl's process-wide set-up, done once for every thread of the process.
#pragma once

namespace qelinet {

// True once curl_global_init has succeeded; the first call makes it.
bool CurlReady();

}  // namespace qelinet
