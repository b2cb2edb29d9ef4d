/*
 * Hands the whole command line to runHost and returns its status.
 */
#include "host.h"

int main(int argc, char **argv)
{
    return ovrin::host::runHost(argc, argv);
}
