#pragma once

// `orvane --set-password`: the FTP password without a desktop. Reads it from standard input
// up to the first line break (a terminal does not echo it) and stores it for the
// application directory's settings file as the settings dialog's OK does: always in the
// encrypted copy, in the keyring too when it answers without asking to be unlocked. Tells on
// stderr what was stored and returns the exit status: 0 stored, 1 nothing read, a line longer
// than 4096 bytes (of which no more is read), or the store refused it.
namespace set_password {

int RunSetPassword(int argc, char** argv);

} // namespace set_password
