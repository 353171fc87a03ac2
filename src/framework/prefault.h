#pragma once

#include <cstddef>

// Maps room that is about to be written in one call: a page fault for each 4 KiB of it costs
// more than the writing (much more in a virtual machine). Only for room of 1 MiB and more,
// and only a hint: a kernel before 5.14 refuses it, and the pages then fault in as before.
void PrefaultForWriting(void* room, size_t size);
