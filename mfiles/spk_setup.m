function moddir = spk_setup(moddir)
%SPK_SETUP  Puts the compiled kernels, their help texts and the spk_* functions on the path.
%   SPK_SETUP() adds the folder of the spk_* functions (this file's folder) and the first
%   folder of compiled kernels it finds, in this order:
%     <source tree>/build/mex            what SPK_BUILD writes
%     <source tree>/build/octave         the CMake build's .mex modules (Octave)
%     <source tree>/build/octave-native  the CMake build's .oct modules (Octave)
%     ../mex, ../oct beside this folder  an installed tree (cmake --install: share/spk/m)
%   Each holds the modules with their help texts, so HELP BOND1_ROWPTR works.
%   When none holds modules but the kernels are already callable (for example after
%   PKG LOAD SPK), the path is left as it is.
%
%   SPK_SETUP(DIR) adds DIR, which must hold the modules (for example SPK_SETUP(SPK_BUILD())).
%   DIR = SPK_SETUP(...) returns the folder of the modules.
%
%   Run it from anywhere: run('/path/to/mfiles/spk_setup.m') or, with this folder on the
%   path, spk_setup. In MATLAB (untested here) only folders holding modules of mexext()
%   count.
%
%   Raises "spk:setup:notBuilt" when no modules are found: run SPK_BUILD first.
%
%   See also SPK_BUILD.
  here = fileparts(mfilename('fullpath'));
  root = fileparts(here);
  is_octave = exist('OCTAVE_VERSION', 'builtin') ~= 0;
  if is_octave
    exts = {'mex', 'oct'};
  else
    exts = {mexext()};
  end
  addpath(here);

  if nargin >= 1
    if ~has_modules(moddir, exts)
      error('spk:setup:notBuilt', 'spk_setup: %s holds no compiled kernels (bond1_rowptr.%s)', ...
            moddir, strjoin(exts, ' or .'));
    end
  else
    candidates = {fullfile(root, 'build', 'mex'), fullfile(root, 'mex')};
    if is_octave
      candidates = [candidates(1), {fullfile(root, 'build', 'octave'), ...
                    fullfile(root, 'build', 'octave-native')}, candidates(2), ...
                    {fullfile(root, 'oct')}];
    end
    moddir = '';
    for k = 1:numel(candidates)
      if has_modules(candidates{k}, exts)
        moddir = candidates{k};
        break;
      end
    end
    if isempty(moddir)
      where = which('bond1_rowptr');
      if ~isempty(where) && any(exist('bond1_rowptr') == [2 3])  %#ok<EXIST>
        moddir = fileparts(where);
        if nargout == 0
          clear moddir;
        end
        return;
      end
      error('spk:setup:notBuilt', ['spk_setup: no compiled kernels in %s: build them with ' ...
            'spk_build (or make, or cmake --build)'], strjoin(candidates, ', '));
    end
  end
  addpath(moddir);
  if nargout == 0
    clear moddir;
  end
end

function yes = has_modules(d, exts)
  yes = false;
  for k = 1:numel(exts)
    yes = yes || exist(fullfile(d, ['bond1_rowptr.' exts{k}]), 'file') ~= 0;
  end
end
