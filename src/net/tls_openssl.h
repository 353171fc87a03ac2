#pragma once

#include "net/tls_engine.h"

// The TLS library's side of TTlsSession over OpenSSL (libssl 3): TLS 1.2 or later with the
// library's default ciphers and security level, the peer check of TTlsPeerCheck inside the
// handshake, and the resumption of the control connection's sessions on its data
// connections. Built into the helper module TlsModuleName and into the library
// orvane_tls_openssl; a program that links the library has its entry linked in (the library's
// link options take it in), and TTlsSession then loads no module.
extern "C" __attribute__((visibility("default"))) const TTlsLibrary* orvane_tls_library();
