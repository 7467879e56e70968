// Part of every test program: its home, XDG folders and temporary files go
// to a sandbox of its own, removed when it ends, however ctest was started.
#include "testing/TestSandbox.h"
