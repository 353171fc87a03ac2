#pragma once

// Keeps Qt's own diagnostics (warnings about a missing desktop session and the like) off
// stderr, which a connection script reads for Orvane's errors; critical and fatal messages
// still reach it. ORVANE_DEBUG=1 (any non-empty value) lets everything through.
void QuietenQtDiagnostics();
