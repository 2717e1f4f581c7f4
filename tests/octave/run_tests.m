function status = run_tests()
%RUN_TESTS  Runs every test_*.m suite beside this file; prints "N passed, N failed".
%   STATUS = RUN_TESTS() returns 0 when every test passed, 1 otherwise. Each suite is a
%   function returning an N-by-2 cell array of test names and function handles.
  here = fileparts(mfilename('fullpath'));
  files = dir(fullfile(here, 'test_*.m'));
  npass = 0;
  nfail = 0;
  for f = 1:numel(files)
    [~, suite] = fileparts(files(f).name);
    tests = feval(suite);
    for k = 1:size(tests, 1)
      try
        tests{k, 2}();
        npass = npass + 1;
      catch err
        nfail = nfail + 1;
        fprintf('FAIL %s / %s: %s\n', suite, tests{k, 1}, err.message);
      end
    end
  end
  fprintf('%d passed, %d failed\n', npass, nfail);
  status = double(nfail > 0);
end
