/*
 * Process entry point; the exit code is whatever runHost() returns.
 */
#include "host_application.h"

int main(int argc, char **argv) {
    return vantro::runHost(argc, argv);
}
