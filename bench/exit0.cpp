// The trivial child of the spawn-to-exit figures: it starts and ends.
int main() { return 0; }
