// The helper module of TLS (net/tls_engine.h): OpenSSL's side of TTlsSession, whose entry
// orvane_tls_library comes with the library orvane_tls_openssl.
#include "net/tls_openssl.h"

#include <type_traits>

// The entry's type as the loader expects it.
static_assert(std::is_same_v<decltype(&orvane_tls_library), TTlsLibraryEntry>);
