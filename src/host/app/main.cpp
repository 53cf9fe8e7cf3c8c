// placeholder until payroll-host lands
int main() { return 0; }
