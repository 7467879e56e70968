#include "foundation/Log.h"

int main() {
    // Until the window host lands, starting the app only says so.
    lumora::foundation::log("Lumora is starting; the home screen is not built yet.");
    return 0;
}
