/*
 * Hands the command line to RunFileLister, whose result becomes the exit status.
 */
#include "filelister/file_list.h"

int main(int argc, char** argv) { return filelister::RunFileLister(argc, argv); }
