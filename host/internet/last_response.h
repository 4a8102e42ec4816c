// What went wrong last on the calling thread, for InternetGetLastResponseInfoA:
// the final HTTP status of an answer that is not served (with the server's
// status line), a network or TLS failure (a WinINet error number and
// libcurl's description), a bound that ended a transfer, or a body the cache
// could keep nowhere. A session opening, or an online open of a URL, begins
// afresh; offline opens and reads add what goes wrong. Texts are printable
// ASCII, at most kLongestResponseText characters.
#pragma once

#include <cstdint>
#include <string>

namespace qelinet {

inline constexpr size_t kLongestResponseText = 300;

// WinINet's numbers for what the layer reports.
inline constexpr uint32_t kErrorInternetTimeout = 12002;           // ERROR_INTERNET_TIMEOUT
inline constexpr uint32_t kErrorInternetInternal = 12004;          // ERROR_INTERNET_INTERNAL_ERROR
inline constexpr uint32_t kErrorInternetNameNotResolved = 12007;   // ERROR_INTERNET_NAME_NOT_RESOLVED
inline constexpr uint32_t kErrorInternetCannotConnect = 12029;     // ERROR_INTERNET_CANNOT_CONNECT
inline constexpr uint32_t kErrorInternetConnectionAborted = 12030; // ERROR_INTERNET_CONNECTION_ABORTED
inline constexpr uint32_t kErrorHttpsToHttpOnRedirect = 12042;     // ERROR_INTERNET_HTTPS_TO_HTTP_ON_REDIR
inline constexpr uint32_t kErrorInternetInvalidCa = 12045;         // ERROR_INTERNET_INVALID_CA
inline constexpr uint32_t kErrorInvalidServerResponse = 12152;     // ERROR_HTTP_INVALID_SERVER_RESPONSE
inline constexpr uint32_t kErrorRedirectFailed = 12156;            // ERROR_HTTP_REDIRECT_FAILED
inline constexpr uint32_t kErrorSecurityChannel = 12157;           // ERROR_INTERNET_SECURITY_CHANNEL_ERROR

void ClearLastResponse();
// code: an HTTP status, or one of the numbers above.
void SetLastResponse(uint32_t code, const std::string& text);

// InternetGetLastResponseInfoA: TRUE with the code and the text (its length
// without the NUL in *length); FALSE when the buffer is too small, with the
// size it needs, NUL included, in *length.
bool GetLastResponse(uint32_t* code, char* buffer, uint32_t* length);

}  // namespace qelinet
