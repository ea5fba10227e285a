// The least a C++ program costs to start and end when it is built the default way: loaded
// by the dynamic linker with the shared libraries it is linked with (here only the C
// library, as it uses nothing of the C++ one). hrv2csv --help is measured against it
// (bench/cli_bench.sh help).
int main() {}
