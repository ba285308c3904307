// The qpdf command line, for machines where only the qpdf library is
// installed: the benchmarks compare the viewer with qpdf run as a process.
#include <qpdf/QPDFJob.hh>

#include <exception>
#include <iostream>

int main(int argc, char* argv[])
{
    try {
        QPDFJob job;
        job.initializeFromArgv(argv);
        job.run();
        return job.getExitCode();
    } catch (const std::exception& e) {
        std::cerr << e.what() << '\n';
        return 2;
    }
    (void)argc;
}
