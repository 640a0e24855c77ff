// kelmet's entry point. (Not yet written.)
int main() { return 0; }
