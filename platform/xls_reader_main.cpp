/*
 * Passes the command line to XlsSheetReader::RunHelper and exits with its result.
 */
#include "XlsSheetReader.h"

int main(int argc, char *argv[])
{
    return XlsSheetReader::RunHelper(argc, argv);
}
