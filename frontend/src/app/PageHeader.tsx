import type { ReactNode } from "react";
import { AppLogo } from "../icons/marks";
import { DragRegion } from "../shell/DragRegion";

export interface PageHeaderProps {
  toolbar?: ReactNode;
  history?: boolean;
}

// The title row: brand on the left, toolbar on the right; the whole row moves
// the window except for its controls.
export function PageHeader({ toolbar, history = false }: PageHeaderProps) {
  return (
    <header className="app-header" data-history={history || undefined}>
      <DragRegion className="title-row">
        {history ? null : (
          <div className="brand">
            <AppLogo />
            <span className="brand-name">Lumivane</span>
          </div>
        )}
        {history ? null : <div className="toolbar">{toolbar}</div>}
      </DragRegion>
    </header>
  );
}
