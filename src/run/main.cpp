// last10ca: writes the bulletin LAST10CA.ANS of the board's ten latest calls.
// It takes no arguments; the board's directory comes from pcexpress.
#include <new>
#include <string>

#include "platform/error.h"
#include "platform/platform.h"
#include "run/run.h"

int main() {
  using namespace last10ca;
  try {
    WorkingState state;
    run(state);
    return 0;
  } catch (const RunError& error) {
    platform::report_error("last10ca: " + error.name + ": " + error.subject);
  } catch (const std::bad_alloc&) {
    platform::report_error(std::string("last10ca: ") + kOutOfMemory);
  }
  return 1;
}
