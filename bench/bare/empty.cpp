// The floor for a whole process's run: a C++ program that does nothing (bench/headless.py).
int main() { return 0; }
