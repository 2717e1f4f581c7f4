function tests = test_interrupt()
%TEST_INTERRUPT  Ctrl-C during a long call: the Octave-native modules end it at once with
%   Octave's interrupt. The MEX modules cannot notice it and run a call to its end, so there is
%   nothing to test with them.
  tests = cell(0, 2);
  if ~isempty(regexp(which('bond1_rowptr'), '\.oct$', 'once'))
    tests = {'Ctrl-C ends a long product pass', @long_call
             'Ctrl-C ends a long spk_mtimes', @long_mtimes};
    calls = long_calls();
    for k = 1:rows(calls)
      tests(end+1, :) = {['Ctrl-C ends a long ' calls{k, 1}], @() signalled_call(k, 'INT')};
    end
  end
end

% Long call k of long_calls (tens of seconds) in a child Octave gets `signal` one second in:
% the call ends early, soon after the signal, and so does the child.
function signalled_call(k, signal)
  here = fileparts(mfilename('fullpath'));
  cmd = sprintf('"%s" "%s" "%s" %s %d', fullfile(here, 'signal_call.sh'), ...
                fullfile(OCTAVE_HOME(), 'bin', 'octave-cli'), fileparts(which('bond1_rowptr')), signal, k);
  [~, out] = system(cmd);
  at = @(what) sscanf(regexprep(out, ['.*^' what ' '], '', 'lineanchors', 'once'), '%f', 1);
  check(~isempty(strfind(out, 'start')), ['the child ran: ' out]);
  check(isempty(strfind(out, 'done')), ['the call ran to its end: ' out]);
  check(~isempty(strfind(out, 'ended')), ['the call did not end early: ' out]);
  % a loaded machine may take long to ask; a call that never asks would run for tens of seconds
  check(at('ended') - at('sent') < 3, sprintf('the call ended %.2f s after the signal', at('ended') - at('sent')));
  check(at('exit') - at('sent') < 6, sprintf('the child exited %.2f s after the signal', at('exit') - at('sent')));
end

function long_call()
  % A child Octave runs a product pass of 4e10 candidates (tens of seconds), gets SIGINT one
  % second in and must be gone soon after, without printing what follows the call.
  interrupted_child({'k = 200000; rpA = int64([1; k+1]); ciA = int64(ones(k,1)); ciB = int64((1:k)'');', ...
                     'r = bond1_rowptr(int64(1), int64(k), rpA, ciA, int64([1; k+1]), ciB);'});
end

function long_mtimes()
  % 4e10 terms of a product with a full operand, into a 2000-by-2000 result.
  interrupted_child({'A = ones(2000, 10000); B = ones(10000, 2000);', 'r = spk_mtimes(A, B);'});
end

% A child Octave runs setup{1}, prints "start", runs the long call setup{2}, gets SIGINT one
% second in and must be gone soon after, without printing what follows the call.
function interrupted_child(setup)
  where = which('bond1_rowptr');
  script = [tempname() '.m'];
  fid = fopen(script, 'w');
  fprintf(fid, 'addpath(''%s'');\n', fileparts(where));
  fprintf(fid, '%s\n', setup{1});
  fprintf(fid, 'disp(''start''); fflush(stdout);\n');
  fprintf(fid, '%s\n', setup{2});
  fprintf(fid, 'printf(''done %%d\\n'', r(end)); fflush(stdout);\n');
  fclose(fid);
  cleanup = onCleanup(@() delete(script));
  octave = fullfile(OCTAVE_HOME(), 'bin', 'octave-cli');
  cmd = sprintf(['%s --no-gui --norc --quiet --no-history %s & pid=$!; sleep 1; kill -INT $pid; ' ...
                 'wait $pid; echo "rc=$?"'], octave, script);
  t = tic;
  [~, out] = system(cmd);
  elapsed = toc(t);
  check(~isempty(strfind(out, 'start')), ['the child ran: ' out]);
  check(isempty(strfind(out, 'done')), ['the call ran to its end: ' out]);
  check(isempty(strfind(out, 'rc=0')), ['the child was not interrupted: ' out]);
  % the call alone takes far longer than this; a pass that never asks would still be running
  check(elapsed < 8, sprintf('the child took %.1f s after the interrupt was sent', elapsed));
end

function check(ok, what)
  if ~ok
    error('test:mismatch', '%s', what);
  end
end
