// Program entry on Linux: hands the argument list to the main program.
int main(int argc, char **argv)
{
    (void)argc;
    (void)argv;
    return 0;
}
