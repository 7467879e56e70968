/*
 * Creates a new, uniquely named case folder under the program sandbox.
 */
#include "ServicesTestSupport.h"

#include "testing/TestSandbox.h"

#include <cstdlib>

std::string freshFolder() {
    std::string pattern = lumora::testing::TestSandbox::program().path() + "/case-XXXXXX";
    return mkdtemp(pattern.data());
}
