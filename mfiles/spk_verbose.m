function old = spk_verbose(tf)
%SPK_VERBOSE  Make every compiled call print one line of what it did (SPK_VERBOSE).
%   SPK_VERBOSE(TRUE) makes each call of a compiled function print one line when it ends:
%   the function, the module kind (mex or oct), the threads it was asked for (SPK_THREADS)
%   and the threads it used (the most a pass of its work was split over: fewer than asked
%   when the work is too small to pay for them), for BOND1_PRODUCT and BOND1_PATTERN the way
%   the call took (one walk at a bound, cut; one walk at a bound, packed; two walks, count
%   then fill), the time of its phases (its checks up to the first output; making the outputs
%   and running the kernel; the hand-over), the bytes of the outputs it made, and ok or the
%   error's identifier:
%     spk_sortrows (oct): 1 thread asked, 1 used; checks 0.000004 s, outputs and kernel
%     0.000002 s, to the end 0.000001 s; 48 bytes made; ok
%     bond1_product (oct): 4 threads asked, 4 used; one walk at a bound, packed; checks ...
%   SPK_VERBOSE(FALSE) turns it off (the default). OLD = SPK_VERBOSE(...) returns the setting
%   before; TF = SPK_VERBOSE() reports it. It sets the environment variable SPK_VERBOSE
%   ('1' or unset), which every call reads once: set and neither empty nor '0' turns the line
%   on. The line is printed after the kernel returned; off, a call reads the variable and
%   nothing else. The time the host takes to copy the outputs of a .mex call on return is
%   not in it.
%
%   See also SPK_THREADS.
  v = getenv('SPK_VERBOSE');
  was = ~isempty(v) && ~strcmp(v, '0');
  if nargin == 0
    old = was;
    return;
  end
  if ~((islogical(tf) || isnumeric(tf)) && isscalar(tf))
    error('spk:verbose:invalidInput', 'Usage: old = spk_verbose(tf), tf true or false.');
  end
  if tf
    setenv('SPK_VERBOSE', '1');
  else
    unsetenv('SPK_VERBOSE');
  end
  if nargout > 0 || nargin == 0
    old = was;
  end
end

%!test
%! old = spk_verbose (true);
%! assert (spk_verbose ());
%! spk_verbose (false);
%! assert (~spk_verbose ());
%! spk_verbose (old);
%!error id=spk:verbose:invalidInput spk_verbose ('yes')
