// The program's entry point lives apart from the table: the table's class is named `main`.
int RunTableBench(int argc, char** argv);

int main(int argc, char** argv) { return RunTableBench(argc, argv); }
