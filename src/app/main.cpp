// Program start. Without a display (a connection script), only unattended runs are
// possible: they run here, in a Qt Core application, report errors on stderr and end with
// an exit status within a deadline. With a display, the window program takes over.
#include "app/headless_run.h"
#include "app/window_launch.h"

int main(int argc, char** argv) {
    if (!DisplayAvailable())
        return headless::Run(argc, argv);
    return ExecWindowProgram(argv);
}
