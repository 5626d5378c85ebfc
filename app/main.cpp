/*
 * Entry point: passes the arguments to RunApplication and returns its status as the exit code.
 */
#include "app/Application.h"

int main(int argc, char** argv)
{
    return ksmon::RunApplication(argc, argv);
}
